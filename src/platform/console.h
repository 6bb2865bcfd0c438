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

// The exit status `status` that the program gave, noting in it a write to
// standard error that failed (std::cerr, which drops everything after it):
// a warning or an error lost is a text lost, as one on standard output is,
// so a status of 0 becomes 2, the status of a run that could not write a
// file; any other status stays. The entry point gives the process this.
int withStandardErrorNoted(int status);

#endif  // RELJOIN_PLATFORM_CONSOLE_H_
