#ifndef RELJOIN_PLATFORM_SIGNAL_CLEANUP_POSIX_H_
#define RELJOIN_PLATFORM_SIGNAL_CLEANUP_POSIX_H_

// What the handler of a signal that ends the process undoes first. Each is
// async-signal-safe and may run on any thread, at any point of the run, and
// more than once.

// Removes the named new output file that is still being written, if any
// (output_file_posix.cc).
void removeUnfinishedOutput();

// Gives the terminal back the settings that the pause changed, if it changed
// them (pause_posix.cc).
void restorePausedTerminal();

#endif  // RELJOIN_PLATFORM_SIGNAL_CLEANUP_POSIX_H_
