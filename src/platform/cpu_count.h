#ifndef RELJOIN_PLATFORM_CPU_COUNT_H_
#define RELJOIN_PLATFORM_CPU_COUNT_H_

// The number of processors this process may run on (its CPU affinity, not
// the machine's count), at least 1.
int usableProcessors();

#endif  // RELJOIN_PLATFORM_CPU_COUNT_H_
