// Names from the command line and values from the environment in the
// messages on standard error: on a terminal every control in them, C1
// controls included, shows as an escape, so that a file name cannot retitle
// the window or clear the screen; anywhere else the bytes are the caller's,
// unchanged. The program's own texts are never escaped.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

const std::string kInput = "q(R)\nR(a int)\n1\n";

struct ErrorTextCase {
  const char* what;
  std::vector<std::string> environment;  // set through env(1)
  std::string input;                     // the name INPUT, created unless `inputMissing`
  bool inputMissing;
  std::string output;
  int status;
  // Standard error, as the bytes came (no terminal) and as a terminal shows
  // it (which writes each line feed as CR LF).
  std::string plainErr;
  std::string terminalErr;
};

std::vector<ErrorTextCase> cases() {
  return {
      {"input missing, OSC title and BEL",
       {},
       "in\x1b]2;T\x07.txt",
       true,
       "out.txt",
       2,
       "reljoin: cannot read input file 'in\x1b]2;T\x07.txt': No such file or directory\n",
       "reljoin: cannot read input file 'in\\x1B]2;T\\x07.txt': No such file or directory\r\n"},
      {"output folder missing, lone C1 CSI",
       {},
       "in.txt",
       false,
       "no/o\x9b"
       "2J",
       2,
       "reljoin: cannot open output file 'no/o\x9b"
       "2J': No such file or directory\n",
       "reljoin: cannot open output file 'no/o\\x9B2J': No such file or directory\r\n"},
      {"same file, UTF-8 CSI and a line feed",
       {},
       "a\xc2\x9b\n.txt",
       false,
       "a\xc2\x9b\n.txt",
       2,
       "reljoin: input file 'a\xc2\x9b\n.txt' and output file 'a\xc2\x9b\n.txt' are the same "
       "file; nothing written\n",
       "reljoin: input file 'a\\xC2\\x9B\\n.txt' and output file 'a\\xC2\\x9B\\n.txt' are the "
       "same file; nothing written\r\n"},
      {"UTF-8 letters stay letters",
       {},
       "\xc5\x91\xc3\xa9\xe2\x82\xac.txt",
       true,
       "out.txt",
       2,
       "reljoin: cannot read input file '\xc5\x91\xc3\xa9\xe2\x82\xac.txt': No such file or "
       "directory\n",
       "reljoin: cannot read input file '\xc5\x91\xc3\xa9\xe2\x82\xac.txt': No such file or "
       "directory\r\n"},
      {"input larger than memory",
       {"RELJOIN_TEST_MEMORY_BYTES=10", "RELJOIN_TEST_READ_INPUT=1"},
       "big\x1b[2J",
       false,
       "out.txt",
       2,
       "reljoin: cannot read input file 'big\x1b[2J': it holds more than the 10 bytes of memory "
       "that the system has available\n",
       "reljoin: cannot read input file 'big\\x1B[2J': it holds more than the 10 bytes of memory "
       "that the system has available\r\n"},
      {"result offset names the output",
       {"RELJOIN_RESULT_OFFSET=1"},
       "in.txt",
       false,
       "o\x1b[2J\x9d",
       0,
       "reljoin: result block at byte 16 of output file 'o\x1b[2J\x9d'\n",
       "reljoin: result block at byte 16 of output file 'o\\x1B[2J\\x9D'\r\n"},
      {"thread count: its value always escaped",
       {"RELJOIN_THREADS=1\x9b"},
       "in.txt",
       false,
       "out.txt",
       0,
       "reljoin: warning: RELJOIN_THREADS='1\\x9B' is not a number of threads from 1 on; using ",
       "reljoin: warning: RELJOIN_THREADS='1\\x9B' is not a number of threads from 1 on; using "},
  };
}

std::vector<std::string> envArgs(const ErrorTextCase& c) {
  std::vector<std::string> args = c.environment;
  args.insert(args.end(), {fault::kProgram, c.input, c.output});
  return args;
}

void prepare(const WorkDir& dir, const ErrorTextCase& c) {
  if (!c.inputMissing) writeFile(dir / c.input, kInput);
}

// The thread warning ends with the machine's default count: only its start
// is compared there.
void expectErr(const std::string& expected, const std::string& actual) {
  if (expected.find("RELJOIN_THREADS") != std::string::npos) {
    EXPECT_EQ(actual.rfind(expected, 0), 0u) << actual;
  } else {
    EXPECT_EQ(actual, expected);
  }
}

TEST(ErrorText, NamesAreEscapedOnATerminal) {
  for (const ErrorTextCase& c : cases()) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    prepare(dir, c);
    // Standard output to a file: the terminal shows standard error alone.
    TerminalSetup setup;
    setup.stdoutFile = "stdout.txt";
    TerminalRun run = runOnTerminal("/usr/bin/env", envArgs(c), dir.path(), setup);
    EXPECT_EQ(run.program.status, c.status);
    expectErr(c.terminalErr, run.program.out);
  }
}

TEST(ErrorText, BytesAreUnchangedElsewhere) {
  for (const ErrorTextCase& c : cases()) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    prepare(dir, c);
    ProgramRun run = runProgram("/usr/bin/env", envArgs(c), dir.path());
    EXPECT_EQ(run.status, c.status);
    expectErr(c.plainErr, run.err);
  }
}

// The warnings about the input name the input as the command line gave it:
// escaped on a terminal, the same bytes elsewhere.
TEST(ErrorText, WarningsNameTheInputSafely) {
  const std::string name = "w\x1b]2;T\x07\x9b.txt";
  WorkDir dir;
  writeFile(dir / name, "q(X)\nR(a int)\n1\n");
  const std::string message =
      ":1: warning: no relation named 'X', so the result has no tuples; the input holds 'R'";
  TerminalSetup setup;
  setup.stdoutFile = "stdout.txt";
  TerminalRun shown = runOnTerminal(fault::kProgram, {name, "out.txt"}, dir.path(), setup);
  EXPECT_EQ(shown.program.status, 0);
  EXPECT_EQ(shown.program.out, "reljoin: w\\x1B]2;T\\x07\\x9B.txt" + message + "\r\n");
  ProgramRun plain = runProgram(fault::kProgram, {name, "out.txt"}, dir.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "reljoin: " + name + message + "\n");
}

}  // namespace
