#ifndef RELJOIN_PLATFORM_INTERNAL_NEW_NAME_H_
#define RELJOIN_PLATFORM_INTERNAL_NEW_NAME_H_

#include <atomic>
#include <string>

#include "platform/status.h"

// The hidden name that the output's new file has while it is written, on
// every system that names it (output_file_posix.cc, output_file_windows.cc).

// ".reljoin-" and eight characters drawn at random from `letters`, a
// string of at least one character.
std::string freshNewName(const char* letters);

// Tries names until one is free: pick() puts a fresh name where create()
// and the signal handler find it, failing when it cannot (a name too
// long); create() makes the file under it. `named` is set before each
// try, so that a signal never misses a file that the try made, and clear
// again after a try that failed. A try that fails because the name is
// taken (taken(failure)) is followed by another, at most 100 in all; any
// other failure ends the tries. Returns the last try's answer.
template <typename Pick, typename Create, typename Taken>
Status tryNewNames(std::atomic<bool>& named, Pick pick, Create create, Taken taken) {
  Status made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Status picked = pick(); !picked.ok()) return picked;
    named = true;
    made = create();
    if (made.ok()) return made;
    named = false;
    if (!taken(made)) break;
  }
  return made;
}

// Tells on standard error that the file `name` stays in the folder of the
// output file `output` (both as the console shows them) for the reason
// `why`: a new file that the run could not remove. The run's own answer
// does not change.
void warnNewNameLeft(const std::string& name, const std::string& output, const Status& why);

#endif  // RELJOIN_PLATFORM_INTERNAL_NEW_NAME_H_
