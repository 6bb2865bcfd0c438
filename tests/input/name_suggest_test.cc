// Which name a query entry that names no block most likely meant.

#include "input/name_suggest.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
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

// The rule of name_suggest.h written plainly, with the whole table of
// edits, for names of a few bytes.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) continue;
    out.push_back(u >= 'A' && u <= 'Z' ? static_cast<char>(u - 'A' + 'a') : c);
  }
  return out;
}

int plainEdits(std::string_view a, std::string_view b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

constexpr int kNotClose = 100;

int plainDistance(std::string_view wanted, std::string_view name) {
  if (name == wanted) return kNotClose;
  if (folded(name) == folded(wanted)) return 0;
  const bool holds = name.size() >= wanted.size()
                         ? name.substr(0, wanted.size()) == wanted ||
                               name.substr(name.size() - wanted.size()) == wanted
                         : wanted.substr(0, name.size()) == name ||
                               wanted.substr(wanted.size() - name.size()) == name;
  if (!wanted.empty() && holds) return name.empty() ? kNotClose : 1;
  const size_t longer = std::max(wanted.size(), name.size());
  const size_t shorter = std::min(wanted.size(), name.size());
  if (longer > 64 || longer - shorter > 2) return kNotClose;
  const int edits = plainEdits(wanted, name);
  if (edits > 2 || static_cast<size_t>(edits) * 3 > longer) return kNotClose;
  return edits + 1;
}

std::string plainSuggestion(std::string_view wanted, const std::vector<std::string>& names) {
  int best = kNotClose;
  const std::string* found = nullptr;
  bool tied = false;
  for (const std::string& name : names) {
    const int d = plainDistance(wanted, name);
    if (d < best) {
      best = d;
      found = &name;
      tied = false;
    } else if (d == best && found != nullptr && *found != name) {
      tied = true;
    }
  }
  return found == nullptr || tied ? std::string() : *found;
}

// Names of a few letters, some of them cases and blanks, so that many are
// an edit or two apart: every kind of closeness, ties, and pairs just too
// far, at the ends of the name as well as inside it.
std::string randomName(std::mt19937& random) {
  static const char kLetters[] = "abAB \r";
  std::uniform_int_distribution<size_t> length(0, 9);
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  std::string name(length(random), 'a');
  for (char& c : name) c = kLetters[letter(random)];
  return name;
}

TEST(SuggestName, AgreesWithTheWholeTableOfEdits) {
  std::mt19937 random(36);
  for (int round = 0; round < 20000; ++round) {
    const std::string wanted = randomName(random);
    std::vector<std::string> names(random() % 4);
    for (std::string& name : names) name = randomName(random);
    SCOPED_TRACE(testing::PrintToString(wanted) + " among " + testing::PrintToString(names));
    ASSERT_EQ(suggestName(wanted, names), plainSuggestion(wanted, names));
  }
}

TEST(SuggestName, EditsAtTheEndsOfLongNames) {
  const std::string middle(58, 'm');
  const struct {
    std::string wanted;
    std::string name;
    bool close;
  } cases[] = {
      {"ab" + middle + "cd", "ba" + middle + "dc", true},    // two swaps
      {"ab" + middle + "cd", "ba" + middle + "xc", false},   // a swap and two changes
      {"ab" + middle + "cd", middle + "cd", true},           // two deleted in front
      {"ab" + middle + "cd", "b" + middle + "c", true},      // one deleted at each end
      {"ab" + middle + "cd", "x" + middle + "cdyz", false},  // three edits
      {"ab" + middle + "cd", "xy" + middle + "cdz", false},  // three edits
      {"a" + middle + "cd", "a" + middle + "dce", true},     // a swap and an insertion
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted + " / " + c.name);
    EXPECT_EQ(suggestName(c.wanted, {c.name, "other"}), c.close ? c.name : "");
  }
}

}  // namespace
