#ifndef RELJOIN_PLATFORM_MEMORY_ROOM_H_
#define RELJOIN_PLATFORM_MEMORY_ROOM_H_

// How much more memory the process may take, read anew at each call: other
// processes take memory and give it back while a run lasts.

// The limit that leaves the process the least room.
enum class MemoryLimit {
  kNone,          // nothing tells a limit
  kSystem,        // the memory the system has available, less its margin
  kCgroup,        // a memory cgroup's limit, of the process's or one above it
  kAddressSpace,  // the address-space limit (RLIMIT_AS, as `ulimit -v` sets)
};

struct MemoryRoom {
  // The bytes that the process may still take.
  unsigned long long bytes = ~0ull;
  MemoryLimit limit = MemoryLimit::kNone;
  // That limit's own figure: the cgroup's limit, the address-space limit,
  // or the system's whole memory; 0 where unknown.
  unsigned long long limitBytes = 0;
  // Set where `bytes` is what is left once the run's large blocks have
  // taken theirs (the tests' knob); else the system counts only the pages
  // that a block's writes have taken so far.
  bool countsTaken = false;
};

// The margin that a run leaves the rest of the system: a fifth of the
// system's memory stays available to other programs, so that a run alone
// takes at most four fifths of it, and on a busy machine stops before the
// system must kill someone. A memory cgroup's limit keeps a reserve for
// what a run takes beside its large blocks (its threads' stacks and heaps,
// the output on its way to the disk), which memory_budget.h does not count:
// a sixteenth of the limit, at least 8 MiB.
constexpr unsigned kSystemMarginDivisor = 5;
constexpr unsigned kCgroupReserveDivisor = 16;
constexpr unsigned long long kCgroupReserveLeast = 8ull << 20;

// The room now: the least of the memory the system has available less its
// margin, the room left in the process's memory cgroups less their reserve
// (the system kills a process past a cgroup's limit instead of refusing
// it), and the room left under the address-space limit. The
// RELJOIN_TEST_MEMORY_BYTES knob stands for all of it in the tests: the
// bytes that the run's large blocks may hold at once.
MemoryRoom memoryRoom();

// memoryRoom().bytes.
unsigned long long availableMemoryBytes();

// The address space left under the process's address-space limit
// (RLIMIT_AS): the limit less what is mapped already. ~0ull where there is
// no such limit.
unsigned long long addressSpaceRoomBytes();

#endif  // RELJOIN_PLATFORM_MEMORY_ROOM_H_
