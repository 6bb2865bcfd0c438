#include "model/attr.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

attr make(const std::string& name, const std::string& type, bool carry = false) {
  attr a;
  a.name = name;
  a.type = type;
  a.carry = carry;
  return a;
}

TEST(Attr, EqualByNameAlone) {
  const struct {
    attr a;
    attr b;
    bool equal;
  } cases[] = {
      {make("id", "int"), make("id", "char(5)"), true},
      {make("id", "int", true), make("id", "int", false), true},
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
    EXPECT_EQ(c.b == c.a, c.equal) << c.b.name << " / " << c.a.name;
  }
}

TEST(Attr, WritesNameBlankType) {
  const struct {
    attr a;
    const char* text;
  } cases[] = {
      {make("id", "int"), "id int"},
      {make("color", "char(5)"), "color char(5)"},
      {make("id", ""), "id "},
      {make("", ""), " "},
      {make("d", "decimal(5,2)", true), "d decimal(5,2)"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    out << c.a;
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(Attr, WritesChain) {
  std::ostringstream out;
  out << make("a", "int") << '|' << make("b", "") << '|';
  EXPECT_EQ(out.str(), "a int|b |");
}

TEST(Attr, CopiesAreIndependent) {
  attr a = make("id", "int", true);
  attr b = a;
  EXPECT_EQ(b.name, "id");
  EXPECT_EQ(b.type, "int");
  EXPECT_TRUE(b.carry);
  b.name = "x";
  b.type = "y";
  b.carry = false;
  EXPECT_EQ(a.name, "id");
  EXPECT_EQ(a.type, "int");
  EXPECT_TRUE(a.carry);
  attr c = make("p", "q");
  c = a;
  EXPECT_EQ(c.name, "id");
  EXPECT_EQ(c.type, "int");
  EXPECT_TRUE(c.carry);
  attr& alias = c;
  c = alias;
  EXPECT_EQ(c.name, "id");
  EXPECT_EQ(c.type, "int");
}

TEST(Attr, DefaultIsEmpty) {
  attr a;
  EXPECT_EQ(a.name, "");
  EXPECT_EQ(a.type, "");
}

}  // namespace
