#ifndef RELJOIN_PLATFORM_INPUT_CHANGE_H_
#define RELJOIN_PLATFORM_INPUT_CHANGE_H_

#include <cstddef>
#include <exception>

// A mapped input's bytes are the file's (platform/input_file.h): another
// process that cuts the file, punches a hole in it or writes to it changes
// them under the run, and a part that vanished reads as zeros. A scan that
// trusts a line feed it saw before may then run on to the end of the bytes,
// once for every tuple. So every scan whose length the bytes decide (a line
// with no line feed in sight) calls inputCheckpoint() at each further
// kInputCheckpointBytes that it passes; the short lines of a normal input
// never reach one.
//
// inputCheckpoint() throws InputChangedError once a mapped input is known
// to have changed: at once after a read of a part that vanished (the bus
// error's handler says so), else after a look at the file itself (its size,
// its time of modification, a byte past its end), which the checkpoints of
// all threads together make at most every kInputLookMs milliseconds. The
// run ends with status 2 as for a change found at its end. A change that
// no checkpoint sees leaves every scan as long as the bytes' lines, and the
// check before the output takes its place fails the run.

constexpr size_t kInputCheckpointBytes = size_t{4} << 10;
constexpr long long kInputLookMs = 20;

class InputChangedError : public std::exception {
 public:
  const char* what() const noexcept override { return "the input changed while it was read"; }
};

// Throws InputChangedError when a mapped input changed; cheap otherwise.
void inputCheckpoint();

#endif  // RELJOIN_PLATFORM_INPUT_CHANGE_H_
