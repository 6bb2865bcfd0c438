#ifndef RELJOIN_PLATFORM_SHOWN_LINE_H_
#define RELJOIN_PLATFORM_SHOWN_LINE_H_

#include <cstddef>

// The line that a run redraws in place on standard error's terminal (the
// progress line), as the handler of a signal that ends the process must know
// it: nothing after the signal would erase it, and the shell's prompt would
// come after its text.

// Before a draw that will cover `columns` columns: false once a signal has
// begun to end the process, and then nothing may be drawn. Otherwise the
// columns count as shown from now on, and the draw is in progress until
// recordShownLine().
bool beginShownLine(size_t columns);

// Records that `columns` columns of the line show now (0: none shows), and
// that no draw is in progress. Returns true once a signal has begun to end
// the process: the handler may have erased the line before this draw
// reached the terminal, so the caller erases what it drew and draws no more.
bool recordShownLine(size_t columns);

// For the handler of a signal that ends the process, in this order:
// beginEndingShownLine() makes every later beginShownLine() refuse and
// every recordShownLine() return true; while shownLineBeingDrawn(), a draw
// on another thread has yet to reach the terminal, and the handler waits
// for it (a little while at most: the draw may be its own thread's);
// takeShownLineForEnding() then gives the columns that show (0: none) for
// it to blank. Async-signal-safe; may run more than once.
void beginEndingShownLine();
bool shownLineBeingDrawn();
size_t takeShownLineForEnding();

// Blanks the recorded line on standard error with a carriage return on each
// side, as takeShownLineForEnding() gives it (signals_posix.cc,
// system_windows.cc). Async-signal-safe.
void eraseShownLineForEnding();

#endif  // RELJOIN_PLATFORM_SHOWN_LINE_H_
