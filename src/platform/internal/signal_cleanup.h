#ifndef RELJOIN_PLATFORM_INTERNAL_SIGNAL_CLEANUP_H_
#define RELJOIN_PLATFORM_INTERNAL_SIGNAL_CLEANUP_H_

// What the handler of a signal that ends the process (on Windows: of Ctrl-C,
// Ctrl-Break or a closed console) undoes first. Each is async-signal-safe
// and may run on any thread, at any point of the run, and more than once.

// Removes the named new output file that is still being written, if any
// (output_file_posix.cc, output_file_windows.cc).
void removeUnfinishedOutput();

// Gives the terminal back the settings that the pause changed, if it changed
// them (pause_posix.cc). POSIX only: the command shell's PAUSE on Windows
// keeps the console's settings itself.
void restorePausedTerminal();

#endif  // RELJOIN_PLATFORM_INTERNAL_SIGNAL_CLEANUP_H_
