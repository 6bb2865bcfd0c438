#ifndef RELJOIN_MODEL_FIELD_ESCAPE_H_
#define RELJOIN_MODEL_FIELD_ESCAPE_H_

#include <cstring>
#include <string>
#include <string_view>

// How a tuple text holds a value that a field cannot hold as it stands: a
// value read from a CSV file may hold "," and line feeds, which end a field
// and a tuple text. Byte 0x01 starts an escape: "," is written "\x01c", a
// line feed "\x01n" and 0x01 itself "\x01e"; every other byte stands as it
// is. No two values share an encoding and none holds "," or a line feed, so
// fields compare, hash and join by their encoded bytes as values do.

constexpr char kFieldEscape = '\x01';

// Appends `value`, escaped, to `out`.
inline void appendEscapedValue(std::string& out, std::string_view value) {
  size_t from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != ',' && c != '\n' && c != kFieldEscape) continue;
    out.append(value.data() + from, i - from);
    out.push_back(kFieldEscape);
    out.push_back(c == ',' ? 'c' : c == '\n' ? 'n' : 'e');
    from = i + 1;
  }
  out.append(value.data() + from, value.size() - from);
}

// True when `text` holds an escape byte: only then does unescaping change it.
inline bool holdsEscape(std::string_view text) {
  return !text.empty() && std::memchr(text.data(), kFieldEscape, text.size()) != nullptr;
}

// Appends the value that `field` encodes to `out`. An escape byte followed by
// anything else, or at the end, is kept as it is.
inline void appendUnescaped(std::string& out, std::string_view field) {
  size_t from = 0;
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    if (field[i] != kFieldEscape) continue;
    char value = 0;
    switch (field[i + 1]) {
      case 'c':
        value = ',';
        break;
      case 'n':
        value = '\n';
        break;
      case 'e':
        value = kFieldEscape;
        break;
      default:
        continue;
    }
    out.append(field.data() + from, i - from);
    out.push_back(value);
    from = i + 2;
    ++i;
  }
  out.append(field.data() + from, field.size() - from);
}

#endif  // RELJOIN_MODEL_FIELD_ESCAPE_H_
