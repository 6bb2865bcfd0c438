/*
 * Pins two behaviours of attr: equality goes by the name alone, byte for byte, so case and a
 * trailing blank count while the type does not; and attrText gives the name, one blank and the
 * type, even when either is empty. The tables build their attributes through make.
 */
#include "model/attr.h"

#include <string>

#include <gtest/gtest.h>

namespace {

attr make(const std::string& name, const std::string& type) {
  attr a;
  a.name = name;
  a.type = type;
  return a;
}

TEST(Attr, EqualByNameAlone) {
  const struct {
    attr a;
    attr b;
    bool equal;
  } cases[] = {
      {make("id", "int"), make("id", "char(5)"), true},
      {make("id", "int"), make("id", "int"), true},
      {make("id", "int"), make("ID", "int"), false},
      {make("id", "int"), make("Id", "int"), false},
      {make("id", "int"), make("id ", "int"), false},
      {make("id", "int"), make("idx", "int"), false},
      {make("", "int"), make("", ""), true},
      {make("a", "int"), make("b", "int"), false},
      {make("\xE9", ""), make("\xE9", "x"), true},
      {make("\xE9", ""), make("\xC9", ""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.name << " / " << c.b.name;
    // Compared the other way round as well, so an equality that depended on the order of its
    // operands would fail.
    EXPECT_EQ(c.b == c.a, c.equal) << c.b.name << " / " << c.a.name;
  }
}

TEST(Attr, TextIsNameBlankType) {
  const struct {
    attr a;
    const char* text;
  } cases[] = {
      {make("id", "int"), "id int"},
      {make("color", "char(5)"), "color char(5)"},
      {make("id", ""), "id "},
      {make("", ""), " "},
      {make("d", "decimal(5,2)"), "d decimal(5,2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(attrText(c.a), c.text);
}

TEST(Attr, TextsJoinWithNothingBetween) {
  // The bars show where each text ends: the blank before an empty type stays.
  EXPECT_EQ(attrText(make("a", "int")) + '|' + attrText(make("b", "")) + '|', "a int|b |");
}

}  // namespace
