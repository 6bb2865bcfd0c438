#ifndef RELJOIN_PLATFORM_CONSOLE_H_
#define RELJOIN_PLATFORM_CONSOLE_H_

// Standard output's errors.

// Makes standard output's failures known: std::cout goes to standard output
// through a buffer of its own that remembers the first write that failed
// (and drops the rest). Bytes and flushes stay exactly as std::cout gives
// them, but for the CR that Windows puts before each line feed.
void watchStandardOutput();

// 0 while every write to standard output since watchStandardOutput() has
// succeeded; else the system's error number of the first that failed (see
// systemErrorText in files.h).
int standardOutputError();

#endif  // RELJOIN_PLATFORM_CONSOLE_H_
