#include "input/abs_reader.h"

#include <cstdint>
#include <cstring>

#include "input/char_classes.h"
#include "input/space_runs.h"

namespace {

// What a scan does with each byte, from the three sets, looked up in one
// step: an input may hold a gigabyte of blanks or of code 0 where a name
// is read.
enum Action : uint8_t { kKeep, kDrop, kStop, kReturn };

class Actions {
 public:
  Actions(std::string_view stopSet, std::string_view skipSet, std::string_view returnSet) {
    std::memset(action_, kKeep, sizeof action_);
    // Later sets win over earlier ones.
    action_[static_cast<unsigned char>(chars::kCode0)] = kDrop;
    for (char c : skipSet) action_[static_cast<unsigned char>(c)] = kDrop;
    for (char c : stopSet) action_[static_cast<unsigned char>(c)] = kStop;
    for (char c : returnSet) action_[static_cast<unsigned char>(c)] = kReturn;
    spacesDrop_ = of(chars::kBlank) == kDrop && of(chars::kTab) == kDrop &&
                  of(chars::kLineFeed) == kDrop && of(chars::kCode0) == kDrop;
  }
  Action of(char c) const { return static_cast<Action>(action_[static_cast<unsigned char>(c)]); }
  // Every space (chars::isSpace) drops out, as in a name or a query entry.
  bool spacesDrop() const { return spacesDrop_; }

 private:
  uint8_t action_[256];
  bool spacesDrop_ = false;
};

// The end of the run of bytes equal to `c` from `p`, eight at a time.
const char* endOfRun(const char* p, const char* end, char c) {
  const uint64_t all = uint64_t{0x0101010101010101} * static_cast<unsigned char>(c);
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word != all) break;
    p += 8;
  }
  while (p < end && *p == c) ++p;
  return p;
}

}  // namespace

ScanEnd abs_reader(InputText& in, std::string& kept, std::string_view stopSet,
                   std::string_view skipSet, std::string_view returnSet) {
  kept.clear();
  if (in.atEnd()) return ScanEnd::kStopped;
  const Actions actions(stopSet, skipSet, returnSet);
  const std::string_view rest = in.rest();
  const char* const begin = rest.data();
  const char* const end = begin + rest.size();
  const char* p = begin;
  while (p < end) {
    // Each byte is read once: a mapped input that another process changes
    // may hold another byte when looked at again.
    const char c = *p;
    const Action action = actions.of(c);
    switch (action) {
      case kKeep:
        kept.push_back(c);
        ++p;
        break;
      case kDrop:
        p = actions.spacesDrop() ? endOfSpaces(p + 1, end) : endOfRun(p + 1, end, c);
        break;
      case kStop:
      case kReturn:
        in.advance(static_cast<size_t>(p + 1 - begin));
        return action == kReturn ? ScanEnd::kClosed : ScanEnd::kStopped;
    }
  }
  in.advance(static_cast<size_t>(end - begin));
  in.markEnd();
  return ScanEnd::kStopped;
}
