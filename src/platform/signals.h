#ifndef RELJOIN_PLATFORM_SIGNALS_H_
#define RELJOIN_PLATFORM_SIGNALS_H_

// Sets how the process meets signals, once, before any other thread starts:
//   - a file size limit no longer ends the process: the write that passes it
//     fails, and the run reports a write error;
//   - a signal that ends the process (interrupt, termination, hangup, broken
//     pipe, quit and the other asynchronous ones) first removes the unfinished
//     output file and gives the terminal back the settings that the pause
//     changed, then ends the process by the same signal, so the caller sees
//     the usual status of 128 + its number.
// A signal that the caller set to be ignored stays ignored; so does a broken
// pipe, which then makes a write fail instead.
void installSignalHandling();

// Ignores SIGPIPE from here on, which installSignalHandling() had end the
// process: once the output file is complete, a closed pipe on standard
// output or error must no longer end it by that signal (which would say the
// output is as it was). A write to the closed pipe then fails with EPIPE,
// which the run reports with its own status. Windows and the browser have
// no such signal, and nothing to do.
void ignoreBrokenPipe();

#endif  // RELJOIN_PLATFORM_SIGNALS_H_
