#include "platform/visible_text.h"

#include <cstddef>

#include "platform/internal/key_sequence.h"

namespace {

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the UTF-8 character that starts with `lead`, or 0 for a
// byte that starts none; `low` and `high` bound its second byte, which is
// narrower than a plain continuation byte where the standard rules out
// overlong forms, surrogates and code points above U+10FFFF.
size_t characterLength(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

// The length of the well-formed UTF-8 character at the start of `text`, or
// 0 when none starts there.
size_t wellFormedLength(std::string_view text) {
  unsigned char low;
  unsigned char high;
  const size_t length = characterLength(static_cast<unsigned char>(text[0]), low, high);
  if (length == 0 || text.size() < length) return 0;
  const unsigned char second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!continuation(static_cast<unsigned char>(text[i]))) return 0;
  }
  return length;
}

void appendEscape(unsigned char c, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

void appendVisible(std::string_view text, bool keepLineFeeds, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = wellFormedLength(text.substr(i));
      if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        appendEscape(c, out);
        appendEscape(static_cast<unsigned char>(text[i + 1]), out);
      } else if (length > 0) {
        out.append(text, i, length);
      } else if (c <= 0x9F) {
        appendEscape(c, out);
      } else {
        out.push_back(static_cast<char>(c));
      }
      i += length > 0 ? length : 1;
      continue;
    }
    if (c == '\n') {
      out += keepLineFeeds ? "\n" : "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      appendEscape(c, out);
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
}

size_t unfinishedCharacterBytes(std::string_view text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const size_t start = text.size() - back;
    unsigned char low;
    unsigned char high;
    const size_t length = characterLength(static_cast<unsigned char>(text[start]), low, high);
    if (length == 0) {
      if (!continuation(static_cast<unsigned char>(text[start]))) return 0;
      continue;
    }
    if (length <= back) return 0;
    // A start whose bytes so far already break the form waits for nothing.
    if (back >= 2) {
      const unsigned char second = static_cast<unsigned char>(text[start + 1]);
      if (second < low || second > high) return 0;
    }
    return back;
  }
  return 0;
}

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
