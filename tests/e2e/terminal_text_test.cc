// Names from the input and the command line on a terminal: control bytes
// in the console lines are shown as escapes, so an input cannot retitle the
// window, clear the screen or colour what follows. Anywhere else the bytes
// go out unchanged. The RELJOIN_THREADS warning escapes its value always.

#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

// A query name that would retitle the window and clear the screen, and
// attribute names with a bell and a colour change.
const std::string kInput =
    "\x1b]0;PWNED\x07\x1b[2J(R,S)\nR(a\x07z int)\n1\n\nS(c\x1b[31m int)\n2\n";
const std::string kInputName = "in\n\x1b[2J.txt";

TEST(TerminalText, ControlBytesAreEscapedOnATerminal) {
  fault::WorkDir dir;
  writeFile(dir / kInputName, kInput);
  TerminalSetup setup;
  setup.waitFor = "Press any key to continue . . . ";
  setup.keys = "#";
  TerminalRun run = runOnTerminal(RELJOIN_BINARY, {kInputName, "out.txt"}, dir.path(), setup);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out,
            "sikerult megnyitni a(z)in\\n\\x1B[2J.txt fajlt\r\n"
            "\\x1B]0;PWNED\\x07\\x1B[2J\r\n"
            "Hello World\r\n"
            "a\\x07z int c\\x1B[31m int\r\n"
            " V:GE% Press any key to continue . . . \r\n");
}

TEST(TerminalText, BytesAreUnchangedElsewhere) {
  fault::WorkDir dir;
  writeFile(dir / kInputName, kInput);
  ProgramRun run = runProgram(RELJOIN_BINARY, {kInputName, "out.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "sikerult megnyitni a(z)" + kInputName +
                         " fajlt\n\x1b]0;PWNED\x07\x1b[2J\nHello World\na\x07z int c\x1b[31m int\n"
                         " V:GE% ");
  std::string output;
  ASSERT_TRUE(readFile(dir / "out.txt", output));
  EXPECT_EQ(output.rfind("\x1b]0;PWNED\x07\x1b[2J(R,S)\n", 0), 0u) << "the output file changed";
}

// C1 controls reach a terminal as single bytes or as UTF-8 characters;
// both are escaped, while UTF-8 letters (here o with double acute, whose
// second byte is 0x91) and the Latin-1 letters of the fixed texts stay.
TEST(TerminalText, C1ControlsAreEscapedOnATerminal) {
  fault::WorkDir dir;
  writeFile(dir / "in.txt",
            "x\x9b"
            "2J\xc2\x9d\xc5\x91(R)\nR(a int)\n1\n");
  TerminalSetup setup;
  setup.waitFor = "Press any key to continue . . . ";
  setup.keys = "#";
  TerminalRun run = runOnTerminal(RELJOIN_BINARY, {"in.txt", "out.txt"}, dir.path(), setup);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out,
            "sikerult megnyitni a(z)in.txt fajlt\r\n"
            "x\\x9B2J\\xC2\\x9D\xc5\x91\r\n"
            "Hello World\r\n"
            " V:GE% Press any key to continue . . . \r\n");
  ProgramRun plain = runProgram(RELJOIN_BINARY, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(plain.out,
            "sikerult megnyitni a(z)in.txt fajlt\nx\x9b"
            "2J\xc2\x9d\xc5\x91\n"
            "Hello World\n V:GE% ");
}

// The wrong-count text goes out as its own bytes on a terminal too.
TEST(TerminalText, FixedTextsAreNotEscaped) {
  fault::WorkDir dir;
  TerminalSetup setup;
  TerminalRun run = runOnTerminal(RELJOIN_BINARY, {}, dir.path(), setup);
  EXPECT_EQ(run.program.status, 1);
  EXPECT_EQ(run.program.out,
            "hiba  a param\xe9terek sz\xe1m\xe1"
            "ban"
            "reljoin: usage: reljoin INPUT OUTPUT (reljoin --help for more)\r\n");
}

TEST(TerminalText, ThreadCountWarningEscapesItsValue) {
  fault::WorkDir dir;
  writeFile(dir / "in.txt", "q(R)\nR(a int)\n1\n");
  ProgramRun run =
      runProgram("/bin/sh",
                 {"-c", "RELJOIN_THREADS=\"$(printf '2\\n\\033[2J')\" exec \"$1\" in.txt out.txt",
                  "sh", RELJOIN_BINARY},
                 dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string start =
      "reljoin: warning: RELJOIN_THREADS='2\\n\\x1B[2J' is not a number of threads from 1 on; "
      "using ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
}

}  // namespace
