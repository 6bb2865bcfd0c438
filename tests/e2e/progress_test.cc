// The progress line of long runs: on a terminal it shows in place and is
// erased, so the screen ends as without it; anywhere else there is none.
// RELJOIN_TEST_PROGRESS_AFTER_MS sets how long a run goes before the line
// shows (a second by default), so a small input shows it at once.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const char kInput[] =
    "q(R,S)\nR(k int, a char(1))\n1,x\n2,y\n\nS(k int, b int)\n2,20\n1,10\n2,21\n";
const char kPrompt[] = "Press any key to continue . . . ";

// What a terminal shows once `bytes` are written to it: a carriage return
// goes back to the start of the line, a line feed to the next line, any
// other byte takes the next column. Blanks at the ends of lines are left
// out, since they cannot be seen.
std::vector<std::string> screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

// A run of the input on a terminal `columns` wide (0: of no known width),
// the line showing after `afterMs`.
ProgramRun runShowingAfter(const char* afterMs, int columns = 0) {
  const std::string work = makeTempDir();
  writeFile(work + "/in.txt", kInput);
  setenv("RELJOIN_TEST_PROGRESS_AFTER_MS", afterMs, 1);
  TerminalSetup setup;
  setup.waitFor = kPrompt;
  setup.keys = "x";
  setup.columns = columns;
  ProgramRun run = runOnTerminal(RELJOIN_BINARY, {"in.txt", "out.txt"}, work, setup).program;
  unsetenv("RELJOIN_TEST_PROGRESS_AFTER_MS");
  std::system(("rm -rf '" + work + "'").c_str());
  return run;
}

TEST(Progress, ShowsOnATerminalAndIsErased) {
  const ProgramRun shown = runShowingAfter("0");
  // Never within a run as short as this one.
  const ProgramRun quiet = runShowingAfter("3600000");
  ASSERT_EQ(shown.status, 0);
  ASSERT_EQ(quiet.status, 0);

  EXPECT_NE(shown.out.find("\rreljoin: reading the input, "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\rreljoin: joining, 0 MB written, "), std::string::npos) << shown.out;
  EXPECT_EQ(quiet.out.find("reljoin:"), std::string::npos) << quiet.out;
  // Erased each time before the console goes on: the screen is the same.
  EXPECT_EQ(screen(shown.out), screen(quiet.out));
  EXPECT_EQ(screen(quiet.out).front(), "sikerult megnyitni a(z)in.txt fajlt");
}

TEST(Progress, StaysWithinANarrowTerminal) {
  // Wider than the line would wrap it, and a carriage return could not
  // take it back; so it is cut one column short of the edge.
  const ProgramRun run = runShowingAfter("0", 20);
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\rreljoin: reading th\r"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("reljoin: reading the"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r" + std::string(19, ' ') + "\r"), std::string::npos) << run.out;
}

TEST(Progress, NothingWhenStandardErrorIsNoTerminal) {
  const std::string work = makeTempDir();
  writeFile(work + "/in.txt", kInput);
  setenv("RELJOIN_TEST_PROGRESS_AFTER_MS", "0", 1);
  ProgramRun run = runProgram(RELJOIN_BINARY, {"in.txt", "out.txt"}, work);
  unsetenv("RELJOIN_TEST_PROGRESS_AFTER_MS");
  std::system(("rm -rf '" + work + "'").c_str());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("reljoin"), std::string::npos);
}

}  // namespace

namespace {

// An output that is itself a terminal shows the result's rows: no line is
// drawn among them, whatever name reaches the terminal.
TEST(Progress, NothingWhenTheOutputIsATerminal) {
  for (const char* output : {"/dev/stderr", "/dev/tty", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    const std::string work = makeTempDir();
    writeFile(work + "/in.txt", kInput);
    setenv("RELJOIN_TEST_PROGRESS_AFTER_MS", "0", 1);
    TerminalSetup setup;
    setup.waitFor = kPrompt;
    setup.keys = "x";
    ProgramRun run = runOnTerminal(RELJOIN_BINARY, {"in.txt", output}, work, setup).program;
    unsetenv("RELJOIN_TEST_PROGRESS_AFTER_MS");
    std::system(("rm -rf '" + work + "'").c_str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("reljoin:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("result("), std::string::npos) << run.out;
  }
}

}  // namespace

namespace {

// Ctrl-C while the line shows ends the run with the line erased: the shell's
// prompt would otherwise come after its text. The output is a FIFO that
// nobody reads, so the run stays in its writing phase, the line on the
// screen, until the key ends it.
TEST(Progress, ErasedWhenCtrlCEndsTheRun) {
  const std::string work = makeTempDir();
  std::string rows;
  for (int i = 0; i < 20000; ++i) rows += std::to_string(100000 + i) + ",x\n";
  writeFile(work + "/in.txt", "q(R)\nR(a int, b char(1))\n" + rows);
  ASSERT_EQ(mkfifo((work + "/out.fifo").c_str(), 0600), 0);
  // Held open for reading and never read: the program's writes fill the
  // pipe and wait.
  const int held = open((work + "/out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  setenv("RELJOIN_TEST_PROGRESS_AFTER_MS", "0", 1);
  TerminalSetup setup;
  setup.waitFor = "\rreljoin: joining";
  setup.keys = "\x03";
  ProgramRun run = runOnTerminal(RELJOIN_BINARY, {"in.txt", "out.fifo"}, work, setup).program;
  unsetenv("RELJOIN_TEST_PROGRESS_AFTER_MS");
  close(held);
  std::system(("rm -rf '" + work + "'").c_str());

  EXPECT_EQ(run.status, 130) << run.out;
  ASSERT_NE(run.out.find("\rreljoin: joining"), std::string::npos) << run.out;
  for (const std::string& line : screen(run.out)) {
    EXPECT_EQ(line.find("reljoin:"), std::string::npos) << "left on the screen: " << line;
  }
}

}  // namespace
