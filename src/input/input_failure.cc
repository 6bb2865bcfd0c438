/*
 * Words the program's reports of memory shortage and of inputs that cannot be read. The functions
 * only build strings from the figures given to them, and the wording of a limit is shared, so a
 * refused allocation and an oversized input name it alike.
 */
#include "input/input_failure.h"

namespace {

// Rounds down to whole MiB: 1572864 bytes gives "1 MiB", while 1048575 stays "1048575 bytes".
std::string figure(unsigned long long bytes) {
  const unsigned long long mib = bytes >> 20;
  return mib > 0 ? std::to_string(mib) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string memoryLimitText(unsigned long long bytes, const MemoryRoom& room) {
  const std::string held = "the " + figure(bytes);
  switch (room.limit) {
    case MemoryLimit::kCgroup:
      return held + " of memory that the memory cgroup's limit of " + figure(room.limitBytes) +
             " leaves the run";
    case MemoryLimit::kAddressSpace:
      return held + " of address space that the address-space limit (ulimit -v) of " +
             figure(room.limitBytes) + " leaves the run";
    case MemoryLimit::kSystem:
      // Without a figure for the system, the clause about the fifth is left out, as it would speak
      // of a fifth of 0 bytes.
      if (room.limitBytes == 0) return held + " of memory that the system has available";
      return held + " of memory that the system has available, less a fifth of its " +
             figure(room.limitBytes) + " left to other programs";
    case MemoryLimit::kNone:
      break;
  }
  return held + " of memory that the run may take";
}

std::string outOfMemoryReason(const MemoryRefusal& refusal) {
  if (!refusal.any) return "";
  // Here `mayHold` is worded as memory already taken; in the return below it is the most that the
  // run may hold.
  if (refusal.refusedBySystem) {
    return ": the system refused " + figure(refusal.asked) + " more, with " +
           figure(refusal.mayHold) + " taken";
  }
  return ": it needs more than " + memoryLimitText(refusal.mayHold, refusal.room);
}

std::string rereadReason(unsigned timesOver, const MemoryRoom& room) {
  // Only a cgroup limit is given by figure; every other kind of limit is put down to the system's
  // memory.
  const std::string where = room.limit == MemoryLimit::kCgroup
                                ? "the memory cgroup's limit of " + figure(room.limitBytes)
                                : std::string("the system's memory");
  return ": the input's pages were read from the disk " + std::to_string(timesOver) +
         " times over, as " + where + " cannot hold them beside the run's own memory";
}

// `bytes` is looked at only for kInputTooLarge; other codes besides kInputChanged use the status's
// own text.
std::string inputFailureText(const std::string& shown, const Status& failure,
                             const InputBytes& bytes) {
  if (failure.code() == kInputChanged)
    return "input file '" + shown + "' changed while it was read";
  if (failure.code() == kInputTooLarge) {
    return "cannot read input file '" + shown + "': it holds more than " +
           memoryLimitText(bytes.available, bytes.limitedBy);
  }
  return "cannot read input file '" + shown + "': " + failure.text();
}
