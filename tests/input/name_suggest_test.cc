// Which name a query entry that names no block most likely meant.

#include "input/name_suggest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct SuggestCase {
  const char* wanted;
  std::vector<std::string> names;
  const char* suggested;  // "" for none
};

TEST(SuggestName, Table) {
  const SuggestCase cases[] = {
      // Case, blanks and control bytes.
      {"Emp", {"R", "emp"}, "emp"},
      {"R", {"\rR", "S"}, "\rR"},
      {"dept", {"DEPT", "Dept"}, ""},  // two equally close
      // Stray text in front of the name, or behind the entry.
      {"R", {"#pricesR", "S"}, "#pricesR"},
      {"Sales", {"Sales2024", "Costs"}, "Sales2024"},
      {"R", {"R1", "R2"}, ""},
      // A few edits, each in a name long enough to carry it.
      {"Emp", {"Emq", "Dept"}, "Emq"},
      {"Dept", {"Dpet", "Emp"}, "Dpet"},
      {"Students", {"Studnets", "Courses"}, "Studnets"},
      {"Student", {"Studens", "Courses"}, "Studens"},
      {"Enrolment", {"Enrollments"}, "Enrollments"},
      {"Z", {"R", "S"}, ""},
      {"R1", {"R2"}, ""},
      {"abc", {"xyz"}, ""},
      // The closest wins over a farther one.
      {"emp", {"emps", "EMP"}, "EMP"},
      // Nothing to suggest from.
      {"R", {}, ""},
      {"R", {"R"}, ""},
  };
  for (const SuggestCase& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(suggestName(c.wanted, c.names), c.suggested);
  }
}

TEST(SuggestName, LongNamesAreNotEditCompared) {
  const std::string longName(100000, 'a');
  EXPECT_EQ(suggestName(longName + "b", {longName + "c"}), "");
  EXPECT_EQ(suggestName("x", {longName + "x"}), longName + "x");
}

}  // namespace
