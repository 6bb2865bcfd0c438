/*
 * Reads the input one character at a time, sorting each into ending the scan, being dropped or
 * being kept.
 */
#include "input/abs_reader.h"

#include "input/char_classes.h"

namespace {
bool holds(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
}  // namespace

ScanEnd abs_reader(InputText& in, std::string& kept, std::string_view stopSet,
                   std::string_view skipSet, std::string_view returnSet) {
  kept.clear();
  char c;
  while (!in.atEnd() && in.read(c)) {
    if (holds(returnSet, c)) return ScanEnd::kClosed;
    if (holds(stopSet, c)) return ScanEnd::kStopped;
    if (holds(skipSet, c) || c == chars::kCode0) continue;
    kept.push_back(c);
  }
  // Also reached when a read fails; `kept` then holds the text so far.
  return ScanEnd::kStopped;
}
