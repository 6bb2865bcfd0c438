#ifndef RELJOIN_INPUT_INPUT_FAILURE_H_
#define RELJOIN_INPUT_INPUT_FAILURE_H_

#include <string>

#include "platform/input_file.h"
#include "platform/status.h"

// The line that the program reports when readInputFile failed with
// `failure` on the input named `shown` (without "reljoin: " and the line
// end); `bytes` is what the read left.
std::string inputFailureText(const std::string& shown, const Status& failure,
                             const InputBytes& bytes);

#endif  // RELJOIN_INPUT_INPUT_FAILURE_H_
