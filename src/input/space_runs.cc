#include "input/space_runs.h"

#include <cstdint>
#include <cstring>

#include "input/char_classes.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = kOnes * 0x80;
constexpr uint64_t kLows = kOnes * 0x7F;

// 0x80 in each byte of `x` that is 0, and 0 in every other byte: exact for
// every byte, as no carry crosses from one byte into the next.
uint64_t zeroBytes(uint64_t x) { return ~(((x & kLows) + kLows) | x | kLows); }

uint64_t ofByte(char c) { return kOnes * static_cast<unsigned char>(c); }

// Whether all eight bytes at `p` are spaces.
bool allSpaces(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  const uint64_t spaces =
      zeroBytes(w ^ ofByte(chars::kBlank)) | zeroBytes(w ^ ofByte(chars::kTab)) |
      zeroBytes(w ^ ofByte(chars::kLineFeed)) | zeroBytes(w ^ ofByte(chars::kCode0));
  return spaces == kHighs;
}

}  // namespace

const char* endOfSpaces(const char* p, const char* end) {
  while (end - p >= 8 && allSpaces(p)) p += 8;
  while (p < end && chars::isSpace(*p)) ++p;
  return p;
}

const char* startOfSpaces(const char* begin, const char* end) {
  while (end - begin >= 8 && allSpaces(end - 8)) end -= 8;
  while (end > begin && chars::isSpace(end[-1])) --end;
  return end;
}
