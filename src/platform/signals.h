#ifndef RELJOIN_PLATFORM_SIGNALS_H_
#define RELJOIN_PLATFORM_SIGNALS_H_

#include <string>

// Sets how the process meets signals, once, before any other thread starts:
//   - a file size limit no longer ends the process: the write that passes it
//     fails, and the run reports a write error;
//   - a signal that ends the process (interrupt, termination, hangup, broken
//     pipe, quit and the other asynchronous ones) first removes the unfinished
//     output file and gives the terminal back the settings that the pause
//     changed, then ends the process by the same signal, so the caller sees
//     the usual status of 128 + its number (until noteOutputComplete()).
// A signal that the caller set to be ignored stays ignored; so does a broken
// pipe, which then makes a write fail instead.
void installSignalHandling();

// Tells the signal handling that the output file is complete and in its
// place, so that no signal can say otherwise. From here a signal that would
// end the process ends it with `status` instead of by the signal, whose
// 128 + N says that the output is as it was before the run; first, where
// standard error takes it without waiting (it may be the very stream whose
// write the signal interrupted), it writes `line` there followed by what
// stopped the run and a line end ("signal 15\n"). SIGABRT that the process
// raised itself and the faults of the running code (SIGSEGV and the like)
// still end it as before: they are the program's own failures. SIGPIPE is
// ignored from here on: a closed pipe on standard output or error then makes
// the write fail with EPIPE, which the run reports with its own status.
// On Windows the console's events do the same (`line` followed by the
// event, such as "Ctrl-C"), but for Ctrl-C during the pause, which ends the
// wait as a key does (status 0, as on POSIX). Nothing in the browser, which
// meets no signal.
void noteOutputComplete(int status, const std::string& line);

#endif  // RELJOIN_PLATFORM_SIGNALS_H_
