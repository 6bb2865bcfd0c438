#include "platform/visible_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct VisibleCase {
  std::string text;
  std::string shown;              // line feeds as escapes
  std::string shownKeepingLines;  // line feeds kept
};

TEST(VisibleText, ShowsEveryControlAsAnEscape) {
  const VisibleCase cases[] = {
      {"plain", "plain", "plain"},
      {"a\nb\r\tc", "a\\nb\\r\\tc", "a\nb\\r\\tc"},
      {"\x1b]2;T\x07\x7f", "\\x1B]2;T\\x07\\x7F", "\\x1B]2;T\\x07\\x7F"},
      // C1 controls as single bytes, and as UTF-8 characters.
      {"\x9b"
       "2J\x9d\x80\x9f",
       "\\x9B2J\\x9D\\x80\\x9F", "\\x9B2J\\x9D\\x80\\x9F"},
      {"\xc2\x9b"
       "2J\xc2\x80",
       "\\xC2\\x9B2J\\xC2\\x80", "\\xC2\\x9B2J\\xC2\\x80"},
      // UTF-8 letters whose later bytes lie in 0x80-0x9F stay whole.
      {"\xc5\x91\xc4\x9b\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc5\x91\xc4\x9b\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc5\x91\xc4\x9b\xe2\x82\xac\xf0\x9f\x98\x80"},
      // No-break space and the Latin-1 letters of the console texts.
      {"\xc2\xa0\xe9\xe1", "\xc2\xa0\xe9\xe1", "\xc2\xa0\xe9\xe1"},
      // A cut or broken character: its C1 bytes are escaped alone.
      {"\xc5", "\xc5", "\xc5"},
      {"\xe2\x82", "\xe2\\x82", "\xe2\\x82"},
      {"\xe0\x80\x80", "\xe0\\x80\\x80", "\xe0\\x80\\x80"},
      {"\xed\xa0\x80", "\xed\xa0\\x80", "\xed\xa0\\x80"},
      {"\xc0\x9b", "\xc0\\x9B", "\xc0\\x9B"},
  };
  for (const VisibleCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string shown;
    appendVisible(c.text, false, shown);
    EXPECT_EQ(shown, c.shown);
    std::string kept;
    appendVisible(c.text, true, kept);
    EXPECT_EQ(kept, c.shownKeepingLines);
  }
}

TEST(VisibleText, CountsTheStartOfAnUnfinishedCharacter) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},         {"abc", 0},      {"a\xc5", 1},        {"a\xc5\x91", 0},
      {"\xe2", 1},     {"\xe2\x82", 2}, {"\xe2\x82\xac", 0}, {"\xf0\x9f\x98", 3},
      {"\xe0\x80", 0}, {"\x9b", 0},     {"\xe9", 1},         {"\xe9t", 0},
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unfinishedCharacterBytes(text), bytes);
  }
}

}  // namespace
