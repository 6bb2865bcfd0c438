#ifndef RELJOIN_PLATFORM_TERMINAL_H_
#define RELJOIN_PLATFORM_TERMINAL_H_

// True when standard error is a terminal (a console window on Windows),
// where a line redrawn in place reads as progress; false for a file, a pipe
// or the null device.
bool standardErrorIsTerminal();

#endif  // RELJOIN_PLATFORM_TERMINAL_H_
