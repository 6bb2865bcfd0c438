// RELJOIN_THREADS: any number of threads gives the same bytes, and a value
// that is no number of threads warns once and runs with the default.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

// Enough rows that the join is cut into many morsels even at the default
// morsel size, and keys that repeat on both sides.
std::string input() {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i * 7 % 501) + ",a" + std::to_string(i) + "\n";
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 3000; ++i)
    text += std::to_string(i * 13 % 701) + ",b" + std::to_string(i) + "\n";
  return text;
}

ProgramRun runWith(const WorkDir& dir, const std::vector<std::string>& environment) {
  std::vector<std::string> args = environment;
  args.insert(args.end(), {fault::kProgram, "input.txt", "output.txt"});
  return runProgram("/usr/bin/env", args, dir.path());
}

struct ThreadsCase {
  std::vector<std::string> environment;
  const char* warning;  // on standard error, or ""
};

TEST(Threads, SameBytesForEveryCountAndOneWarningForABadValue) {
  WorkDir dir;
  writeFile(dir / "input.txt", input());
  ProgramRun reference = runWith(dir, {"RELJOIN_THREADS=1"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(reference.err, "");
  std::string referenceOutput;
  ASSERT_TRUE(readFile(dir / "output.txt", referenceOutput));

  const ThreadsCase cases[] = {
      {{"-u", "RELJOIN_THREADS"}, ""},
      {{"RELJOIN_THREADS=2"}, ""},
      {{"RELJOIN_THREADS=7"}, ""},
      {{"RELJOIN_THREADS=3", "RELJOIN_TEST_MORSEL_BYTES=1"}, ""},
      {{"RELJOIN_THREADS=2", "RELJOIN_TEST_MORSEL_BYTES=100"}, ""},
      {{"RELJOIN_THREADS=0"},
       "reljoin: warning: RELJOIN_THREADS='0' is not a number of threads "
       "from 1 on; using "},
      {{"RELJOIN_THREADS=abc"},
       "reljoin: warning: RELJOIN_THREADS='abc' is not a number of "
       "threads from 1 on; using "},
      {{"RELJOIN_THREADS=-3"},
       "reljoin: warning: RELJOIN_THREADS='-3' is not a number of "
       "threads from 1 on; using "},
      {{"RELJOIN_THREADS="},
       "reljoin: warning: RELJOIN_THREADS='' is not a number of threads "
       "from 1 on; using "},
      {{"RELJOIN_THREADS=300abc"},
       "reljoin: warning: RELJOIN_THREADS='300abc' is not a number of threads from 1 on; using "},
      {{"RELJOIN_THREADS=300"},
       "reljoin: warning: RELJOIN_THREADS='300' is more than 256; using 256\n"},
      {{"RELJOIN_THREADS=99999999999999999999"},
       "reljoin: warning: RELJOIN_THREADS='99999999999999999999' is more than 256; using 256\n"},
  };
  for (const ThreadsCase& c : cases) {
    SCOPED_TRACE(c.environment.back());
    ProgramRun run = runWith(dir, c.environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, reference.out);
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_TRUE(output == referenceOutput) << "the output file differs";
    if (*c.warning == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      // One line, naming the value; the default it falls back to depends on
      // the machine.
      EXPECT_EQ(run.err.rfind(c.warning, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

// CSV from an input with double quotes: the rows that hold one are rewritten
// as they are written, in pieces that the thread count and the morsel size
// cut differently; the records are the same bytes for any of them.
TEST(Threads, SameCsvForEveryCount) {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  std::string want = "k,a,b\n";
  for (int i = 0; i < 4000; ++i) {
    const std::string k = std::to_string(i % 97);
    text += k + (i % 5 == 0 ? ",\"a" : ",a") + std::to_string(i) + "\n";
  }
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 97; ++i) text += std::to_string(i) + ",b" + std::to_string(i) + "\n";
  WorkDir dir;
  writeFile(dir / "input.txt", text);
  std::string reference;
  for (const char* threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=2", "RELJOIN_THREADS=7"}) {
    for (const char* morsel : {"RELJOIN_TEST_MORSEL_BYTES=1", "RELJOIN_TEST_MORSEL_BYTES=100"}) {
      SCOPED_TRACE(std::string(threads) + " " + morsel);
      ProgramRun run = runProgram(
          "/usr/bin/env", {threads, morsel, fault::kProgram, "--csv", "input.txt", "output.txt"},
          dir.path());
      ASSERT_EQ(run.status, 0) << run.err;
      std::string output;
      ASSERT_TRUE(readFile(dir / "output.txt", output));
      if (reference.empty()) reference = output;
      EXPECT_TRUE(output == reference) << "the output file differs";
    }
  }
  EXPECT_EQ(reference.rfind(want, 0), 0u);
  EXPECT_NE(reference.find("\n0,\"\"\"a0\",b0\n"), std::string::npos);
  EXPECT_NE(reference.find("\n1,a1,b1\n"), std::string::npos);
  EXPECT_EQ(std::count(reference.begin(), reference.end(), '\n'), 4001);
}

// A --from-csv file whose first record after the header runs on far past
// the piece that it starts (a quoted field of many lines, or one never
// closed, after a stray quote that makes the line starts inside it look
// like record starts): every thread count reads it whole, as one thread
// does, within a bound that only a run which makes no progress reaches.
TEST(Threads, FromCsvReadsARecordLongerThanItsPieceAtTheFirst) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + ",\n";
  for (const std::string& file : {"k,v\n1\"x,\"" + lines + "\"\n2,b\n", "k,v\n1\"x,\"" + lines}) {
    WorkDir dir;
    writeFile(dir / "in.csv", file);
    std::string reference;
    for (const char* threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=2", "RELJOIN_THREADS=7"}) {
      for (const char* morsel : {"RELJOIN_TEST_MORSEL_BYTES=1", "RELJOIN_TEST_MORSEL_BYTES=3"}) {
        SCOPED_TRACE(std::string(threads) + " " + morsel);
        RunSetup setup;
        setup.killAfterMs = 60000;
        const ProgramRun run = runProgram(
            "/usr/bin/env", {threads, morsel, fault::kProgram, "--from-csv", "in.csv", "out.csv"},
            dir.path(), setup);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string output;
        ASSERT_TRUE(readFile(dir / "out.csv", output));
        if (reference.empty()) reference = output;
        EXPECT_TRUE(output == reference) << "the output file differs";
      }
    }
    EXPECT_EQ(reference.rfind("k,v\n\"1\"\"x\",\"line 0,\nline 1,\n", 0), 0u);
  }
}

}  // namespace
