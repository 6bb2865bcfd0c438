// The wait at the end of a run: a key press on a terminal, nothing otherwise.

#include <string>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const char kInput[] = "q(R)\nR(a int)\n12\n";

TEST(Pause, WaitsForOneKeyOnATerminal) {
  std::string work = makeTempDir();
  writeFile(work + "/in.txt", kInput);
  ProgramRun run = runOnTerminal(RELJOIN_BINARY, {"in.txt", "out.txt"}, work,
                                 "Press any key to continue . . . ", "#");
  EXPECT_EQ(run.status, 0);
  // The terminal shows the closing text, the prompt after it, and (after the
  // key, which is not echoed) the end of the prompt's line.
  EXPECT_NE(run.out.find(" V:GE% Press any key to continue . . . \r\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("#"), std::string::npos) << "the key was echoed: " << run.out;
}

TEST(Pause, DoesNotWaitWhenInputIsNotATerminal) {
  std::string work = makeTempDir();
  writeFile(work + "/in.txt", kInput);
  // runProgram gives the program /dev/null as standard input: a wait would
  // read end of file at once, so check the output carries no prompt either.
  ProgramRun run = runProgram(RELJOIN_BINARY, {"in.txt", "out.txt"}, work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "sikerult megnyitni a(z)in.txt fajlt\nq\nHello World\n V:GE% ");
}

}  // namespace
