// Attribute names that look like one, as a product's warning finds them.

#include "model/name_likeness.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Two attribute names that look like one, as a product's warning finds them.
TEST(NameLikeness, BlanksCaseAndOneLetter) {
  const struct {
    const char* a;
    const char* b;
    NameLikeness like;
  } cases[] = {
      {"Year", "year", NameLikeness::kCase},
      {"ab", "AB", NameLikeness::kCase},  // case counts in short names too
      {"year", "year", NameLikeness::kApart},
      {"year", "yaer", NameLikeness::kApart},  // a swap is two changes
      {"station", "statoin", NameLikeness::kApart},
      {"city", "citi", NameLikeness::kOneLetter},
      {"City", "citi", NameLikeness::kOneLetter},  // case aside
      {"year", "years", NameLikeness::kOneLetter},
      {"years", "year", NameLikeness::kOneLetter},
      {"date", "xdate", NameLikeness::kOneLetter},  // added in front
      {"dept", "dep", NameLikeness::kApart},        // one of three bytes
      {"abc", "abd", NameLikeness::kApart},
      {"name1", "name2", NameLikeness::kApart},  // numbered
      {"name", "name2", NameLikeness::kApart},
      {"a100", "b100", NameLikeness::kApart},  // a prefix each
      {"temp", "tamp", NameLikeness::kOneLetter},
      {"temp", "tempXY", NameLikeness::kApart},
      {"", "a", NameLikeness::kApart},
      {"aaab", "aab", NameLikeness::kApart},
      {"aaab", "aaaab", NameLikeness::kOneLetter},
      // Blanks at the ends, of any length, before the rules above.
      {" id", "id", NameLikeness::kBlanks},
      {"id\t", " id ", NameLikeness::kBlanks},
      {" name", "name", NameLikeness::kBlanks},
      {"a", "a  ", NameLikeness::kBlanks},
      {" ", "", NameLikeness::kBlanks},
      {"i d", "id", NameLikeness::kApart},  // a blank inside is no blank at an end
      {" Id", "id", NameLikeness::kApart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(nameLikeness(c.a, c.b), c.like);
    EXPECT_EQ(nameLikeness(c.b, c.a), c.like);
  }
}

}  // namespace

namespace {

// The pairs found by their forms are those that comparing every pair finds.
TEST(LikeNames, AsEveryPairCompared) {
  std::mt19937 random(11);
  const std::string letters = "aAbB1_ \t";
  auto name = [&] {
    std::string n(random() % 7, ' ');
    for (char& c : n) c = letters[random() % letters.size()];
    return n;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<attr> left(random() % 6);
    std::vector<attr> right(random() % 6);
    for (attr& a : left) a.name = name();
    for (attr& a : right) a.name = name();
    std::vector<std::pair<size_t, size_t>> every;
    for (size_t i = 0; i < left.size(); ++i) {
      for (size_t j = 0; j < right.size(); ++j) {
        if (nameLikeness(left[i].name, right[j].name) != NameLikeness::kApart) {
          every.emplace_back(i, j);
        }
      }
    }
    std::string names;
    for (const attr& a : left) names += a.name + " ";
    names += "/";
    for (const attr& a : right) names += " " + a.name;
    SCOPED_TRACE(names);
    ASSERT_EQ(likeNames(left, right), every);
  }
  // A name of more than 64 bytes by case alone.
  const std::string longName(100, 'x');
  EXPECT_EQ(
      likeNames({{longName + "Y", "int"}}, {{longName + "y", "int"}, {longName + "z", "int"}}),
      (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
  // And by blanks at its ends.
  EXPECT_EQ(
      likeNames({{longName, "int"}}, {{" " + longName + "\t", "int"}, {longName + "z", "int"}}),
      (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
}

// An index that grows finds what one made at once finds.
TEST(LikeNameIndex, GrowsAtItsEnd) {
  const std::vector<attr> names = {{"Year", "int"}, {"date", "int"}, {"City", "int"}};
  const std::vector<attr> others = {{"year", "int"}, {"city", "int"}, {"Date", "int"}};
  LikeNameIndex index;
  index.add(names[0].name);
  EXPECT_EQ(index.alike(others), (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
  index.add(names[1].name);
  index.add(names[2].name);
  EXPECT_EQ(index.alike(others), likeNames(names, others));
  EXPECT_EQ(index.alike(others), (std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 2}, {2, 1}}));
}

}  // namespace
