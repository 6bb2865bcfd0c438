#include "platform/status.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Two codes alike would be one case twice in programErrorText(), which
// does not compile.
TEST(Status, NamesTheProgramsOwnCodesInWords) {
  for (const ProgramError code : {kInputChanged, kInputTooLarge, kOutputIsTheInput, kLookAgain}) {
    const Status failed = Status::Error(code);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.text(), programErrorText(code));
    EXPECT_EQ(failed.text().find("nknown"), std::string::npos) << failed.text();
  }
}

TEST(Status, GivesTheSystemsTextForItsNumbers) {
  EXPECT_EQ(Status::Error(2).text(), systemErrorText(2));
  EXPECT_FALSE(Status::Error(2).text().empty());
}

}  // namespace
