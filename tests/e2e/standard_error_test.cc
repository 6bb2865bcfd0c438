// A line that standard error could not take makes the run's status say so,
// as a failed write to standard output does; the output file and the
// console are what they would have been.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

TEST(StandardError, ALostLineFailsASuccessfulRunAndNothingElse) {
  const struct {
    const char* what;
    const char* input;
    int status;  // with standard error on /dev/full
  } cases[] = {
      {"a warning, lost", "q(R,S)\nR(a int)\n1\n", 2},
      {"nothing to say", "q(R)\nR(a int)\n1\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    writeFile(dir / "input.txt", c.input);
    const ProgramRun heard = runProgram(fault::kProgram, {"input.txt", "output.txt"}, dir.path());
    ASSERT_EQ(heard.status, 0) << heard.err;
    std::string wanted;
    ASSERT_TRUE(readFile(dir / "output.txt", wanted));
    RunSetup lost;
    lost.stderrFile = "/dev/full";
    const ProgramRun run =
        runProgram(fault::kProgram, {"input.txt", "output.txt"}, dir.path(), lost);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, heard.out);
    std::string written;
    ASSERT_TRUE(readFile(dir / "output.txt", written));
    EXPECT_EQ(written, wanted) << "the output file is complete";
  }
}

}  // namespace
