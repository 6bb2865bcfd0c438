#ifndef RELJOIN_PLATFORM_SHOWN_LINE_H_
#define RELJOIN_PLATFORM_SHOWN_LINE_H_

#include <cstddef>

// The line that a run redraws in place on standard error's terminal (the
// progress line), as the handler of a signal that ends the process must know
// it: nothing after the signal would erase it, and the shell's prompt would
// come after its text.

// Records that `columns` columns of the line show now (0: none shows).
// Returns true once a signal has begun to end the process: the handler may
// have erased the line before this draw reached the terminal, so the caller
// erases what it drew and draws no more.
bool recordShownLine(size_t columns);

// For the handler of a signal that ends the process: gives the columns that
// show now (0: none) for it to blank, and makes every later
// recordShownLine() return true. Async-signal-safe; may run more than once.
size_t takeShownLineForEnding();

// Blanks the recorded line on standard error with a carriage return on each
// side, as takeShownLineForEnding() gives it (signals_posix.cc,
// signals_windows.cc). Async-signal-safe.
void eraseShownLineForEnding();

#endif  // RELJOIN_PLATFORM_SHOWN_LINE_H_
