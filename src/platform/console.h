#ifndef RELJOIN_PLATFORM_CONSOLE_H_
#define RELJOIN_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/status.h"

// Standard output's and standard error's errors.

// Makes standard output's failures known: std::cout goes to standard output
// through a buffer of its own that remembers the first write that failed
// (and drops the rest). Bytes and flushes stay exactly as std::cout gives
// them, but for the CR that Windows puts before each line feed, and but for
// control bytes on a terminal: there, names from the input could otherwise
// retitle the window or clear the screen, so every control other than the
// line feed, C1 controls included, is shown as an escape, as the warnings
// show them (visible_text.h): \t, \r, or \x followed by two hexadecimal
// digits (ESC is \x1B). Standard output that is no terminal gets every byte
// unchanged.
void watchStandardOutput();

// The escapes that a terminal shows for `text`, line feeds included (\n):
// for a text that should stay on one line. Without a terminal, `text`.
std::string shownOnConsole(std::string_view text);

// The same for standard error: `text` with its controls shown as escapes,
// line feeds included, when standard error is a terminal; else `text`
// unchanged, so that logs and scripts get the bytes that they gave. For the
// names from the command line and the values from the environment that
// the messages quote.
std::string shownOnError(std::string_view text);

// Success while every write to standard output since watchStandardOutput()
// has succeeded; else the failure of the first that did not.
Status standardOutputStatus();

// The standard streams that the process was started without (`<&-` or
// `>&-` in a shell), `which` 0 for standard input, 1 for output, 2 for
// error. The entry point stands each one on the null device, so that no
// file opened later takes its number, and notes here the reason that a use
// of it gave: EBADF on POSIX, the invalid handle on Windows. The console's
// texts for a missing standard output or error are then lost without an
// error, as on the null device; but a name of a missing stream as INPUT or
// OUTPUT (`-`, /dev/stdin, /dev/fd/1) must fail, where an empty input or an
// output sent nowhere would pass as a success. Success where the stream was
// there, and for a caller that noted nothing (a test that calls reljoinMain
// itself).
void noteMissingStandardStream(int which, Status reason);
Status missingStandardStream(int which);

// The exit status `status` that the program gave, noting in it a write to
// standard error that failed (std::cerr, which drops everything after it):
// a warning or an error lost is a text lost, as one on standard output is,
// so a status of 0 becomes 2, the status of a run that could not write a
// file; any other status stays. The entry point gives the process this.
int withStandardErrorNoted(int status);

#endif  // RELJOIN_PLATFORM_CONSOLE_H_
