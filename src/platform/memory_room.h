#ifndef RELJOIN_PLATFORM_MEMORY_ROOM_H_
#define RELJOIN_PLATFORM_MEMORY_ROOM_H_

// How much more memory the process may take.

// The bytes of memory that the process may still take without swapping,
// without being refused, and without being killed: the least of the memory
// the system has available, the room left under the process's address-space
// limit (RLIMIT_AS, as `ulimit -v` sets), and roomBeforeKillBytes(). The
// RELJOIN_TEST_MEMORY_BYTES knob stands in for it in the tests.
unsigned long long availableMemoryBytes();

// The part of that room past which the system kills the process instead of
// refusing it memory: the room left in its memory cgroups, less a reserve
// for what a run takes beside its large blocks. ~0ull where no cgroup
// limits it (and on systems without cgroups).
unsigned long long roomBeforeKillBytes();

// The address space left under the process's address-space limit
// (RLIMIT_AS): the limit less what is mapped already. ~0ull where there is
// no such limit.
unsigned long long addressSpaceRoomBytes();

#endif  // RELJOIN_PLATFORM_MEMORY_ROOM_H_
