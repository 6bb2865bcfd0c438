// A standard stream that the caller closed (`<&-`, `>&-`): where INPUT or
// OUTPUT names it, the run fails with status 2 and touches nothing, since
// the null device that stands in for it would give an empty input or take
// the output nowhere; where it only carries the console, the run goes on
// without it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

const char kInput[] = "q(R)\nR(a int)\n12\n";
const char kOld[] = "earlier content\n";
const char kTranscript[] = "q(R)\nR(a int)12\n\nresult(a int)\n12\n";

struct ClosedCase {
  const char* name;
  const char* redirect;  // the shell's redirection that closes the stream
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::string output;  // what output.txt holds afterwards
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

const ClosedCase kCases[] = {
    {"DashInput", "<&-", {"-", "output.txt"}, 2, "",
     "reljoin: cannot read standard input: Bad file descriptor\n", kOld},
    {"DashInputAsResult", "<&-", {"--result", "-", "output.txt"}, 2, "",
     "reljoin: cannot read standard input: Bad file descriptor\n", kOld},
    {"DevStdinInput", "<&-", {"/dev/stdin", "output.txt"}, 2, "",
     "reljoin: cannot read input file '/dev/stdin': Bad file descriptor\n", kOld},
    {"DevFdInput", "<&-", {"/dev/fd/0", "output.txt"}, 2, "",
     "reljoin: cannot read input file '/dev/fd/0': Bad file descriptor\n", kOld},
    {"DashOutput", ">&-", {"--csv", "input.txt", "-"}, 2, "",
     "reljoin: cannot write standard output: Bad file descriptor\n", kOld},
    {"DashOutputTranscript", ">&-", {"input.txt", "-"}, 2, "",
     "reljoin: cannot write standard output: Bad file descriptor\n", kOld},
    {"DevStdoutOutput", ">&-", {"input.txt", "/dev/stdout"}, 2, "",
     "reljoin: cannot open output file '/dev/stdout': Bad file descriptor\n", kOld},
    {"DevFdOutput", ">&-", {"input.txt", "/dev/fd/1"}, 2, "",
     "reljoin: cannot open output file '/dev/fd/1': Bad file descriptor\n", kOld},
    // Standard error closed as well: the status alone tells.
    {"DevStderrOutput", "2>&-", {"input.txt", "/dev/stderr"}, 2, "", "", kOld},
    // The stream that INPUT or OUTPUT does not name is no concern of theirs.
    {"DashInputWithOutputClosed", ">&-", {"-", "output.txt"}, 0, "", "", kTranscript},
    {"DashOutputWithInputClosed", "<&-", {"--result", "input.txt", "-"}, 0,
     "result(a int)\n12\n", "", kOld},
    // Only the console on the closed stream: it is lost, the run is not.
    {"ConsoleOnly", ">&-", {"input.txt", "output.txt"}, 0, "", "", kTranscript},
    // The null device by its own name is what was asked for.
    {"NullDeviceInput", "<&-", {"/dev/null", "output.txt"}, 0,
     fault::console("/dev/null", ""), "", "\nresult()\n"},
};

class ClosedStandardStreamTest : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardStreamTest, FailsWhereItIsAFileAndNowhereElse) {
  const ClosedCase& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  writeFile(dir / "output.txt", kOld);
  std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect,
                                   fault::kProgram};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Where standard input stays open, it holds the input.
  RunSetup setup;
  setup.stdinFile = dir / "input.txt";
  const ProgramRun run = runProgram("/bin/sh", args, dir.path(), setup);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStandardStreamTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ClosedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
