#ifndef RELJOIN_PLATFORM_PROCESS_TIMES_H_
#define RELJOIN_PLATFORM_PROCESS_TIMES_H_

// The processor time of the whole process so far, user and system, all
// threads, in seconds.
double processCpuSeconds();

// The most memory the process has held in RAM at once so far, in bytes, as
// the system accounts it (the peak resident set; on Windows the peak working
// set).
unsigned long long peakMemoryBytes();

#endif  // RELJOIN_PLATFORM_PROCESS_TIMES_H_
