#ifndef RELJOIN_PLATFORM_THREAD_ROOM_H_
#define RELJOIN_PLATFORM_THREAD_ROOM_H_

// How many of `threads` threads the process's address-space limit
// (RLIMIT_AS, as `ulimit -v` sets) leaves room for, at least 1, and no
// fewer than `threads` where there is no such limit. Each thread reserves
// address space for its stack and, with the GNU C library, for a heap of
// its own (an arena of 64 MiB, reserved as 128 MiB); under a limit the
// threads' stacks take at most a quarter of the room, and the heaps are
// shared so that they take at most another quarter, leaving the rest to the
// run's data. Call it before any thread starts.
int threadsWithinAddressSpace(int threads);

#endif  // RELJOIN_PLATFORM_THREAD_ROOM_H_
