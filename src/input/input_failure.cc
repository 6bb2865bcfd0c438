/*
 * Words a failed read for the user: changed and oversized inputs get their own sentence, other
 * failures the status's text.
 */
#include "input/input_failure.h"

std::string inputFailureText(const std::string& shown, const Status& failure,
                             const InputBytes& bytes) {
  if (failure.code() == kInputChanged)
    return "input file '" + shown + "' changed while it was read";
  if (failure.code() == kInputTooLarge) {
    // The shift rounds down: 3,500,000 bytes read as 3 MiB, and less than 1,048,576 is given in
    // bytes.
    const unsigned long long mib = bytes.available >> 20;
    return "cannot read input file '" + shown + "': it holds more than the " +
           (mib > 0 ? std::to_string(mib) + " MiB" : std::to_string(bytes.available) + " bytes") +
           " of memory that the system has available";
  }
  return "cannot read input file '" + shown + "': " + failure.text();
}
