#ifndef RELJOIN_PLATFORM_TERMINAL_H_
#define RELJOIN_PLATFORM_TERMINAL_H_

// True when standard output is a terminal (on Windows: a console), where
// control bytes would move the cursor, retitle the window or worse.
bool standardOutputIsTerminal();

// True when standard error is a terminal (a console window on Windows),
// where a line redrawn in place reads as progress; false for a file, a pipe
// or the null device.
bool standardErrorIsTerminal();

// The width of standard error's terminal in columns, or 0 when it is not
// known. A line as wide as this or wider would wrap, and a carriage return
// would then go back to the start of its last part only.
int standardErrorColumns();

#endif  // RELJOIN_PLATFORM_TERMINAL_H_
