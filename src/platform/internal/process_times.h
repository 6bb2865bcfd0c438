#ifndef RELJOIN_PLATFORM_INTERNAL_PROCESS_TIMES_H_
#define RELJOIN_PLATFORM_INTERNAL_PROCESS_TIMES_H_

// The processor time of the whole process so far, user and system, all
// threads, in seconds.
double processCpuSeconds();

// The most memory the process has held in RAM at once so far, in bytes, as
// the system accounts it (the peak resident set; on Windows the peak working
// set).
unsigned long long peakMemoryBytes();

// The memory of the process's own that it holds now, in bytes: what it
// allocated, not the pages of files that it maps, which the system's file
// cache holds and may take back (on Windows: its private commit). 0 where
// the system does not tell.
unsigned long long privateMemoryBytes();

#endif  // RELJOIN_PLATFORM_INTERNAL_PROCESS_TIMES_H_
