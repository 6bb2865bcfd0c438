/*
 * Checks the escaping of single values: a comma becomes \x01 and c, a line feed \x01 and n, and
 * the byte \x01 itself \x01 and e. A table fixes the exact bytes in both directions, a second test
 * covers escapes with no known code, and the last compares short values pairwise.
 */
#include "model/field_escape.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::string_literals::operator""s;

std::string escaped(const std::string& value) {
  std::string out;
  appendEscapedValue(out, value);
  return out;
}

std::string unescaped(const std::string& field) {
  std::string out;
  appendUnescaped(out, field);
  return out;
}

TEST(FieldEscape, Table) {
  // Literals are split after \x01 where c or e follows, since a hex escape takes in every hex
  // digit after it. The s suffix keeps the bytes behind a NUL.
  struct Case {
    std::string value;
    std::string field;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b",
       "a\x01"
       "cb"},
      {",",
       "\x01"
       "c"},
      {"line\nbreak", "line\x01nbreak"},
      {"\x01",
       "\x01"
       "e"},
      {"\x01"
       "c",
       "\x01"
       "ec"},
      {",\n\x01,",
       "\x01"
       "c\x01n\x01"
       "e\x01"
       "c"},
      {"say \"hi\"\r\n", "say \"hi\"\r\x01n"},
      {"\0,x"s,
       "\0\x01"
       "cx"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.value), c.field) << c.value;
    EXPECT_EQ(unescaped(c.field), c.value) << c.value;
    EXPECT_EQ(holdsEscape(c.field), c.field != c.value) << c.value;
  }
}

TEST(FieldEscape, AnEscapeOfNoKnownCodeStaysAsItIs) {
  EXPECT_EQ(unescaped("a\x01"), "a\x01");
  EXPECT_EQ(unescaped("a\x01x"), "a\x01x");
  // The first \x01 has no known code behind it and stays; the second, with its e, decodes to \x01,
  // which makes two bytes.
  EXPECT_EQ(unescaped("\x01\x01"
                      "e"),
            "\x01\x01");
  EXPECT_TRUE(holdsEscape("a\x01"));
}

// Encoded fields are equal exactly when their values are, and never hold
// the bytes that end a field or a tuple text.
TEST(FieldEscape, EqualFieldsAreEqualValues) {
  const std::string alphabet =
      ",\n\x01"
      "cne";
  std::vector<std::string> values = {""};
  for (size_t len = 1; len <= 3; ++len) {
    std::vector<std::string> longer;
    for (const std::string& v : values) {
      // Extends only the values of the length before, or shorter ones would be made again. This
      // ends with 1 + 6 + 36 + 216 = 259 values.
      if (v.size() != len - 1) continue;
      for (char c : alphabet) longer.push_back(v + c);
    }
    values.insert(values.end(), longer.begin(), longer.end());
  }
  for (const std::string& a : values) {
    const std::string ea = escaped(a);
    EXPECT_EQ(ea.find_first_of(",\n"), std::string::npos) << ea;
    EXPECT_EQ(unescaped(ea), a);
    for (const std::string& b : values) {
      if (a != b) {
        EXPECT_NE(ea, escaped(b)) << a << " vs " << b;
      }
    }
  }
}

}  // namespace
