#ifndef RELJOIN_PLATFORM_CPU_COUNT_H_
#define RELJOIN_PLATFORM_CPU_COUNT_H_

// The number of processors this process may run on (its CPU affinity, not
// the machine's count), and no more than its cgroup's CPU quota allows
// (rounded up; the least quota of its cgroup and those above it), at least
// 1.
int usableProcessors();

#endif  // RELJOIN_PLATFORM_CPU_COUNT_H_
