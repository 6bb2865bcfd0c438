#include "platform/internal/key_sequence.h"

#include <cstddef>

namespace {

constexpr char kEscape = '\x1b';

// How many bytes a UTF-8 character that begins with `lead` has; 1 for
// anything that cannot begin a longer one.
size_t utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool keyNeedsMoreBytes(std::string_view bytes) {
  if (bytes.empty()) return true;
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (bytes[0] != kEscape) {
    const size_t length = utf8Length(first);
    if (bytes.size() >= length) return false;
    // A byte that cannot continue the character ends it early.
    return isContinuation(static_cast<unsigned char>(bytes.back())) || bytes.size() == 1;
  }
  if (bytes.size() == 1) return true;
  if (bytes[1] == '[') {
    // Control sequence: parameter and intermediate bytes (0x20 to 0x3F),
    // then one final byte (0x40 to 0x7E).
    for (size_t i = 2; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x20 || c > 0x3F) return false;
    }
    return true;
  }
  if (bytes[1] == 'O') return bytes.size() < 3;
  return false;
}
