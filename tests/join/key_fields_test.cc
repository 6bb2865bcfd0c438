// A key's fields read in one pass over a text, against Ertek() at each of
// the key's positions: positions in any order, repeated, negative, past
// the text's last field; texts with empty fields, no field at all, or kept
// in pieces.

#include "join/key_fields.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/ertek.h"

namespace {

// Ertek() at each position of `key`, joined by "|".
std::string byErtek(std::string_view text, const std::vector<int32_t>& key) {
  std::string out;
  for (size_t k = 0; k < key.size(); ++k) out += (k ? "|" : "") + std::string(Ertek(text, key[k]));
  return out;
}

std::string joined(const std::vector<std::string_view>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) out += (k ? "|" : "") + std::string(values[k]);
  return out;
}

// The values read() gives, joined by "|"; slots it left alone show "?".
std::string byRead(std::string_view text, const std::vector<int32_t>& key) {
  std::vector<std::string_view> values(key.size(), "?");
  KeyFields(key).read(text, values.data());
  return joined(values);
}

struct ReadCase {
  const char* what;
  const char* text;
  std::vector<int32_t> key;
  const char* values;
};

TEST(KeyFields, ReadGivesWhatErtekGivesAtEachPosition) {
  const ReadCase cases[] = {
      {"ascending", "a,b,c,d,e", {0, 2, 4}, "a|c|e"},
      {"descending", "a,b,c,d,e", {4, 2, 0}, "e|c|a"},
      {"shuffled", "a,b,c,d,e", {3, 0, 4, 1}, "d|a|e|b"},
      {"a position twice", "a,b,c", {2, 0, 2}, "c|a|c"},
      {"next to each other", "a,b,c", {1, 2}, "b|c"},
      {"past the last field", "a,b", {3, 1, 2}, "|b|"},
      {"all past the last field", "a", {5, 3}, "|"},
      {"negative", "a,b", {1, -1, 0}, "b||a"},
      {"empty fields", "a,,c,", {3, 1, 2, 0}, "||c|a"},
      {"empty text", "", {1, 0}, "|"},
      {"the last field, without a comma after it", "x,yy,zzz", {2, 1}, "zzz|yy"},
      {"long fields",
       "0123456789abcdef,0123456789abcdefg,x",
       {2, 1, 0},
       "x|0123456789abcdefg|0123456789abcdef"},
      {"one position", "a,b,c", {1}, "b"},
      {"no position", "a,b", {}, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(byErtek(c.text, c.key), c.values) << "the table disagrees with Ertek()";
    EXPECT_EQ(byRead(c.text, c.key), c.values);
  }
}

// Texts of every width up to a few dozen fields, keys of random positions
// in random order, some past the text's end.
TEST(KeyFields, ReadAndEqualAgreeWithErtekOnRandomKeys) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const int fields = static_cast<int>(random() % 40);
    std::string text;
    for (int f = 0; f < fields; ++f) {
      if (f > 0) text += ',';
      text += std::string(random() % 3, static_cast<char>('a' + random() % 3));
    }
    std::vector<int32_t> key(1 + random() % 30);
    for (int32_t& position : key) position = static_cast<int32_t>(random() % (fields + 5));
    SCOPED_TRACE("text '" + text + "', round " + std::to_string(round));
    EXPECT_EQ(byRead(text, key), byErtek(text, key));

    const KeyFields fieldsOf(key);
    std::vector<std::string> owned(key.size());
    std::vector<std::string_view> values(key.size());
    for (size_t k = 0; k < key.size(); ++k) {
      owned[k] = std::string(Ertek(text, key[k]));
      values[k] = owned[k];
    }
    EXPECT_TRUE(fieldsOf.equal(text, values.data()));
    // One value changed: another text's key.
    const size_t k = random() % key.size();
    owned[k] += 'z';
    values[k] = owned[k];
    EXPECT_FALSE(fieldsOf.equal(text, values.data())) << "position " << key[k];
  }
}

// A text cut into pieces at its commas, each piece's fields read with the
// positions that lie in it, as a row made of a text and the tails that
// stages appended is read.
TEST(KeyFields, PiecesGiveWhatTheWholeTextGives) {
  std::mt19937 random(12);
  for (int round = 0; round < 2000; ++round) {
    const int fields = 1 + static_cast<int>(random() % 30);
    std::vector<std::string> field(static_cast<size_t>(fields));
    for (std::string& f : field)
      f = std::string(random() % 3, static_cast<char>('p' + random() % 3));
    // Piece ends, in fields: ascending, the last at `fields`.
    std::vector<int> ends;
    for (int f = 1; f < fields; ++f) {
      if (random() % 3 == 0) ends.push_back(f);
    }
    ends.push_back(fields);
    std::vector<int32_t> key(1 + random() % 20);
    for (int32_t& position : key) position = static_cast<int32_t>(random() % (fields + 4));
    std::string whole;
    for (int f = 0; f < fields; ++f) whole += (f ? "," : "") + field[static_cast<size_t>(f)];
    SCOPED_TRACE("text '" + whole + "', round " + std::to_string(round));

    const KeyFields fieldsOf(key);
    std::vector<std::string_view> values(key.size(), "?");
    size_t next = 0;
    int first = 0;
    std::vector<std::string> pieces;
    pieces.reserve(ends.size());
    for (int end : ends) {
      std::string piece;
      for (int f = first; f < end; ++f)
        piece += (f > first ? "," : "") + field[static_cast<size_t>(f)];
      pieces.push_back(piece);
      next = fieldsOf.readPiece(pieces.back(), first, end, next, values.data());
      first = end;
    }
    fieldsOf.fillEmpty(next, values.data());
    EXPECT_EQ(joined(values), byErtek(whole, key));
  }
}

}  // namespace
