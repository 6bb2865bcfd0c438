#include "input/input_file.h"
#include "platform/files.h"

std::string inputFailureText(const std::string& shown, int error, const InputBytes& bytes) {
  if (error == kInputChanged) return "input file '" + shown + "' changed while it was read";
  if (error == kInputTooLarge) {
    const unsigned long long mib = bytes.available >> 20;
    return "cannot read input file '" + shown + "': it holds more than the " +
           (mib > 0 ? std::to_string(mib) + " MiB" : std::to_string(bytes.available) + " bytes") +
           " of memory that the system has available";
  }
  return "cannot read input file '" + shown + "': " + systemErrorText(error);
}
