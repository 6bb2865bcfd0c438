// The hidden name of the output's new file, and the tries over such names.

#include "platform/internal/new_name.h"

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Of the 17 characters, the first 9 are the fixed prefix and the other 8 must come from the given
// letters, so the search for a foreign character starts at index 9.
TEST(FreshNewName, IsHiddenAndDrawnFromTheLetters) {
  const std::string name = freshNewName("ab");
  ASSERT_EQ(name.size(), 17u);
  EXPECT_EQ(name.substr(0, 9), ".reljoin-");
  EXPECT_EQ(name.find_first_not_of("ab", 9), std::string::npos) << name;
}

// Creating fails with 17 on tries 1 and 2 and succeeds on the third. A fresh name is picked before
// each try, so both counters reach 3.
TEST(TryNewNames, TriesAgainWhileTheNameIsTaken) {
  std::atomic<bool> named{false};
  int picks = 0;
  int creates = 0;
  const Status made = tryNewNames(
      named,
      [&] {
        ++picks;
        return Status();
      },
      [&] { return ++creates < 3 ? Status::Error(17) : Status(); },
      [](const Status& failed) { return failed.code() == 17; });
  EXPECT_TRUE(made.ok());
  EXPECT_EQ(picks, 3);
  EXPECT_TRUE(named) << "the file that the last try made has its name";
}

TEST(TryNewNames, StopsAtAnyOtherFailureAndAfterAHundredTakenNames) {
  const struct {
    const char* what;
    int failure;  // what every try to create fails with; 17 is "taken"
    int creates;
  } cases[] = {
      {"another failure ends the tries", 5, 1},
      {"a name taken every time ends them after a hundred", 17, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> named{false};
    int creates = 0;
    const Status made = tryNewNames(
        named, [] { return Status(); },
        [&] {
          ++creates;
          return Status::Error(c.failure);
        },
        [](const Status& failed) { return failed.code() == 17; });
    EXPECT_EQ(made.code(), c.failure);
    EXPECT_EQ(creates, c.creates);
    // The flag stays false when no try made a file, so nothing takes a name for ours that belongs
    // to someone else.
    EXPECT_FALSE(named);
  }
}

// The last callback would call any failure a taken name, yet a failed pick comes back with its own
// code and nothing is created, as there is no name to create.
TEST(TryNewNames, FailsWhereNoNameCanBePicked) {
  std::atomic<bool> named{false};
  bool created = false;
  const Status made = tryNewNames(
      named, [] { return Status::Error(36); },
      [&] {
        created = true;
        return Status();
      },
      [](const Status&) { return true; });
  EXPECT_EQ(made.code(), 36);
  EXPECT_FALSE(created);
}

TEST(WarnNewNameLeft, NamesTheFileTheOutputAndTheReason) {
  std::ostringstream said;
  std::streambuf* before = std::cerr.rdbuf(said.rdbuf());
  warnNewNameLeft(".reljoin-abcdefgh", "out.txt", Status::Error(kInputChanged));
  // The stream's own buffer goes back before the check, because a failing check may print and
  // `said` is gone when the test ends.
  std::cerr.rdbuf(before);
  EXPECT_EQ(said.str(),
            "reljoin: cannot remove '.reljoin-abcdefgh' beside output file 'out.txt': " +
                Status::Error(kInputChanged).text() + "\n");
}

}  // namespace
