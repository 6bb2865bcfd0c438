// Where one key press ends in the bytes that a terminal sends.

#include "platform/internal/key_sequence.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(KeyNeedsMoreBytes, Table) {
  const struct {
    std::string bytes;
    bool needsMore;
  } cases[] = {
      {"", true},
      {"a", false},
      {" ", false},
      {"\n", false},
      {"\x7f", false},
      // Escape sequences: arrows, function keys, SS3 keys, Alt with a key.
      {"\x1b", true},
      {"\x1b[", true},
      {"\x1b[A", false},
      {"\x1b[1", true},
      {"\x1b[15", true},
      {"\x1b[15~", false},
      {"\x1b[1;5", true},
      {"\x1b[1;5C", false},
      {"\x1bO", true},
      {"\x1bOP", false},
      {"\x1bx", false},
      // UTF-8: two, three and four bytes; a byte that cannot continue ends it.
      {"\xC3", true},
      {"\xC3\xA9", false},
      {"\xE2\x82", true},
      {"\xE2\x82\xAC", false},
      {"\xF0\x9F\x98", true},
      {"\xF0\x9F\x98\x80", false},
      {"\xE2x", false},
      // A stray continuation byte or a Latin-1 byte is a key of its own.
      {"\xA9", false},
      {"\xE9", true},
      {"\xE9z", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyNeedsMoreBytes(c.bytes), c.needsMore) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
