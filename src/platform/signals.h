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

// Once the output file is complete, a closed pipe on standard output no
// longer ends the process (which would say the output is as it was): the
// write fails instead, and the run reports it with its own status. Windows
// has no such signal.
void reportBrokenPipe();

#endif  // RELJOIN_PLATFORM_SIGNALS_H_
