// The wait at the end of a run: one key press, whole, on a terminal where
// someone can see the prompt; nothing anywhere else; and the terminal's
// settings as they were however the wait ends.

#include <signal.h>
#include <termios.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

const char kInput[] = "q(R)\nR(a int)\n12\n";
const char kPrompt[] = "Press any key to continue . . . ";
const std::string kConsole = "sikerult megnyitni a(z)in.txt fajlt\r\nq\r\nHello World\r\n V:GE% ";

using fault::WorkDir;

TerminalRun runOn(const TerminalSetup& setup, const WorkDir& work) {
  writeFile(work / "in.txt", kInput);
  return runOnTerminal(RELJOIN_BINARY, {"in.txt", "out.txt"}, work.path(), setup);
}

TerminalSetup typing(const std::string& keys) {
  TerminalSetup setup;
  setup.waitFor = kPrompt;
  setup.keys = keys;
  return setup;
}

// One key press, in any of the forms that terminals send, is read whole and
// nothing after it: what was typed ahead stays for the next program.
TEST(Pause, TakesOneKeyWhole) {
  const struct {
    const char* name;
    std::string keys;
    std::string unread;
  } cases[] = {
      {"letter", "#", ""},
      {"letter, then more typed ahead", "ab\n", "b\n"},
      {"arrow key", "\x1b[A", ""},
      {"arrow key, then a letter", "\x1b[Ax", "x"},
      {"function key", "\x1b[15~", ""},
      {"function key, then a letter", "\x1b[15~x", "x"},
      {"F1 as SS3", "\x1bOPx", "x"},
      {"Ctrl and arrow", "\x1b[1;5Cx", "x"},
      {"Escape key", "\x1b", ""},
      {"UTF-8 letter", "\xC3\xA9x", "x"},
      {"UTF-8 symbol", "\xE2\x82\xACx", "x"},
  };
  for (const auto& c : cases) {
    WorkDir work;
    TerminalRun run = runOn(typing(c.keys), work);
    EXPECT_EQ(run.program.status, 0) << c.name;
    // The closing text, the prompt after it, and (after the key, which is
    // not echoed) the end of the prompt's line.
    EXPECT_EQ(run.program.out, kConsole + kPrompt + "\r\n") << c.name;
    EXPECT_EQ(run.unread, c.unread) << c.name;
    EXPECT_FALSE(run.whileWaiting.c_lflag & ECHO) << c.name << ": the key would be echoed";
    EXPECT_TRUE(sameSettings(run.before, run.after)) << c.name;
  }
}

// An interrupt while the program waits ends the wait as a key does: the
// output file is complete, so the status is 0 (128 + SIGINT would say that
// it is as it was), and the terminal's settings are as before the run.
TEST(Pause, InterruptWhileWaitingEndsTheWaitWithSuccess) {
  WorkDir work;
  TerminalRun run = runOn(typing("\x03"), work);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, kConsole + kPrompt + "\r\n");
  std::string output;
  EXPECT_TRUE(readFile(work / "out.txt", output));
  EXPECT_EQ(output, "q(R)\nR(a int)12\n\nresult(a int)\n12\n");
  EXPECT_FALSE(sameSettings(run.before, run.whileWaiting)) << "the wait changed nothing";
  EXPECT_TRUE(sameSettings(run.before, run.after)) << "terminal left in key mode";
}

// Any other signal while the program waits (Ctrl-\ sends SIGQUIT) ends
// the run, but with the status that says the output file is complete and a
// line that says so; the terminal's settings are as before the run.
TEST(Pause, QuitWhileWaitingSaysTheOutputIsComplete) {
  WorkDir work;
  TerminalRun run = runOn(typing("\x1c"), work);
  EXPECT_EQ(run.program.status, 3);
  EXPECT_EQ(run.program.out,
            kConsole + kPrompt +
                "reljoin: output file 'out.txt' is complete; the run was stopped by signal " +
                std::to_string(SIGQUIT) + "\r\n");
  std::string output;
  EXPECT_TRUE(readFile(work / "out.txt", output));
  EXPECT_EQ(output, "q(R)\nR(a int)12\n\nresult(a int)\n12\n");
  EXPECT_TRUE(sameSettings(run.before, run.after)) << "terminal left in key mode";
}

// Ctrl-Z while the program waits, then `fg`: the shell gets the terminal
// as it was (echo, whole lines), and the resumed wait takes one key again,
// unechoed, without a line end.
TEST(Pause, StopAndContinueWhileWaiting) {
  WorkDir work;
  TerminalSetup setup = typing("\x1a");
  setup.jobControl = true;
  setup.thenWaitFor = ">";
  setup.thenKeys = "#";
  TerminalRun run = runOn(setup, work);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_EQ(run.program.out, kConsole + kPrompt + "<stopped echo=1 lines=1>\r\n");
  EXPECT_EQ(run.unread, "");
  EXPECT_TRUE(sameSettings(run.before, run.after)) << "terminal left in key mode";
}

// Nobody sees the prompt: the program ends at once, showing none.
TEST(Pause, DoesNotWaitWhereNobodySeesThePrompt) {
  {
    // Standard output to a file.
    WorkDir work;
    TerminalSetup setup;
    setup.stdoutFile = "console.txt";
    TerminalRun run = runOn(setup, work);
    EXPECT_EQ(run.program.status, 0);
    EXPECT_EQ(run.program.out, "");
    std::string console;
    ASSERT_TRUE(readFile(work / "console.txt", console));
    EXPECT_EQ(console, "sikerult megnyitni a(z)in.txt fajlt\nq\nHello World\n V:GE% ");
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
  {
    // A background process group.
    WorkDir work;
    TerminalSetup setup;
    setup.background = true;
    TerminalRun run = runOn(setup, work);
    EXPECT_EQ(run.program.status, 0);
    EXPECT_EQ(run.program.out, kConsole);
    EXPECT_TRUE(sameSettings(run.before, run.after));
  }
}

TEST(Pause, DoesNotWaitWhenInputIsNotATerminal) {
  WorkDir work;
  writeFile(work / "in.txt", kInput);
  // runProgram gives the program /dev/null as standard input: a wait would
  // read end of file at once, so check the output carries no prompt either.
  ProgramRun run = runProgram(RELJOIN_BINARY, {"in.txt", "out.txt"}, work.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "sikerult megnyitni a(z)in.txt fajlt\nq\nHello World\n V:GE% ");
}

}  // namespace
