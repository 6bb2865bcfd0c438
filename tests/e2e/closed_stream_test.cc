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

// Runs the program in `dir` with `args` after the shell's `redirect` closed
// a stream; where standard input stays open, it holds the input.
ProgramRun runClosed(const WorkDir& dir, const char* redirect,
                     const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", std::string("exec \"$0\" \"$@\" ") + redirect,
                                  fault::kProgram};
  all.insert(all.end(), args.begin(), args.end());
  RunSetup setup;
  setup.stdinFile = dir / "input.txt";
  return runProgram("/bin/sh", all, dir.path(), setup);
}

TEST(ClosedStandardStream, NamedAsInputOrOutputFailsAndTouchesNothing) {
  const struct {
    const char* redirect;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"<&-", {"-", "output.txt"}, "cannot read standard input: Bad file descriptor"},
      {"<&-", {"--result", "-", "output.txt"}, "cannot read standard input: Bad file descriptor"},
      {"<&-",
       {"/dev/stdin", "output.txt"},
       "cannot read input file '/dev/stdin': Bad file descriptor"},
      {"<&-",
       {"/dev/fd/0", "output.txt"},
       "cannot read input file '/dev/fd/0': Bad file descriptor"},
      {">&-", {"--csv", "input.txt", "-"}, "cannot write standard output: Bad file descriptor"},
      {">&-", {"input.txt", "-"}, "cannot write standard output: Bad file descriptor"},
      {">&-",
       {"input.txt", "/dev/stdout"},
       "cannot open output file '/dev/stdout': Bad file descriptor"},
      {">&-",
       {"input.txt", "/dev/fd/1"},
       "cannot open output file '/dev/fd/1': Bad file descriptor"},
      // Standard error closed too: the status alone tells.
      {"2>&-", {"input.txt", "/dev/stderr"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.redirect) + " " + c.args[c.args.size() - 2] + " " + c.args.back());
    WorkDir dir;
    writeFile(dir / "input.txt", kInput);
    writeFile(dir / "output.txt", kOld);
    const ProgramRun run = runClosed(dir, c.redirect, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err.empty() ? "" : "reljoin: " + c.err + "\n");
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
  }
}

// A closed stream that neither INPUT nor OUTPUT names changes nothing but
// the console lines that it would have carried.
TEST(ClosedStandardStream, NotNamedTheRunGoesOn) {
  const struct {
    const char* redirect;
    std::vector<std::string> args;
    std::string out;
    std::string output;  // what output.txt holds afterwards
  } cases[] = {
      {">&-", {"-", "output.txt"}, "", kTranscript},
      {"<&-", {"--result", "input.txt", "-"}, "result(a int)\n12\n", kOld},
      // Only the console on the closed stream: it is lost, the run is not.
      {">&-", {"input.txt", "output.txt"}, "", kTranscript},
      // The null device by its own name is what was asked for.
      {"<&-", {"/dev/null", "output.txt"}, fault::console("/dev/null", ""), "\nresult()\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.redirect) + " " + c.args[c.args.size() - 2] + " " + c.args.back());
    WorkDir dir;
    writeFile(dir / "input.txt", kInput);
    writeFile(dir / "output.txt", kOld);
    const ProgramRun run = runClosed(dir, c.redirect, c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, c.output);
  }
}

}  // namespace
