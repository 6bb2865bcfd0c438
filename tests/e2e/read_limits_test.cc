// What the system may do to a run from outside: change the input while it
// is read, give an input larger than its memory, refuse threads. None of it
// may kill the process: it stops with status 2 and a message, the output
// file as it was, or, for threads, goes on with fewer and gives the same
// bytes.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::namesIn;

using fault::console;
using fault::WorkDir;

const std::string kOld = "earlier content\n";

// Runs the program (with the tests' knobs) in `dir` under `environment`.
ProgramRun runWith(const WorkDir& dir, const std::vector<std::string>& environment,
                   const std::vector<std::string>& args = {"input.txt", "output.txt"},
                   const std::string& program = fault::kProgram) {
  std::vector<std::string> all = environment;
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("/usr/bin/env", all, dir.path());
}

// An input of many megabytes, read in several pieces.
std::string largeInput(int rows = 400000) {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < rows; ++i) text += std::to_string(i % 5000) + ",a" + std::to_string(i) + "\n";
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",b\n";
  return text;
}

struct InputChange {
  const char* name;
  const char* commands;  // shell commands, run in the work folder at the gate
};

const InputChange kInputChanges[] = {
    {"Shrinks", "truncate -s 1000 input.txt"},
    {"ShrinksToNothing", "truncate -s 0 input.txt"},
    {"Grows", "printf '1,x\\n' >>input.txt"},
    // Same size, other bytes: only the time of modification tells (set back
    // to what it was, no check would, as docs/failure-and-safety.md says).
    {"RewrittenInPlace",
     "printf 'Q' | dd of=input.txt bs=1 seek=0 conv=notrunc status=none && "
     "touch -d '2001-01-01 00:00:00' input.txt"},
};

void PrintTo(const InputChange& c, std::ostream* os) { *os << c.name; }

// Where the file changes.
struct Gate {
  const char* name;
  std::vector<std::string> environment;
  bool atTheEnd;  // once the output is written, rather than before the input's first byte is read
};

const Gate kGates[] = {
    // A file that shrinks here makes every read of the part that vanished
    // a bus error, which the run must survive to say what happened.
    {"Mapped", {"RELJOIN_TEST_READ_GATE=gate"}, false},
    {"Read", {"RELJOIN_TEST_READ_GATE=gate", "RELJOIN_TEST_READ_INPUT=1"}, false},
    // Only a mapping can change this late: a copy was checked once read.
    {"MappedAtTheEnd", {"RELJOIN_TEST_END_GATE=gate"}, true},
};

void PrintTo(const Gate& g, std::ostream* os) { *os << g.name; }

class InputChangeTest : public testing::TestWithParam<std::tuple<InputChange, Gate>> {};

TEST_P(InputChangeTest, StopsWithStatusTwoAndTheOutputAsItWas) {
  const auto& [change, gate] = GetParam();
  for (const char* threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=3"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    // A change at the end comes after the whole join, twice over, which
    // under the sanitizers and with tiny morsels takes long on a large input.
    writeFile(dir / "input.txt", largeInput(gate.atTheEnd ? 20000 : 400000));
    // What the console shows of an unchanged run, less its closing text.
    std::string said;
    if (gate.atTheEnd) {
      said = runWith(dir, {threads}, {"input.txt", "reference.txt"}).out;
      ASSERT_EQ(said.substr(said.size() - 7), " V:GE% ");
      said.resize(said.size() - 7);
      ASSERT_EQ(unlink((dir / "reference.txt").c_str()), 0);
    }
    writeFile(dir / "output.txt", kOld);
    ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
    const pid_t helper = fault::shellAtTheGate(dir, change.commands);
    ASSERT_GT(helper, 0);

    std::vector<std::string> environment = gate.environment;
    environment.push_back(threads);
    ProgramRun run = runWith(dir, environment);
    int helperStatus = -1;
    waitpid(helper, &helperStatus, 0);
    ASSERT_EQ(helperStatus, 0) << "the file was not changed at the gate";

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, said);
    EXPECT_EQ(run.err, "reljoin: input file 'input.txt' changed while it was read\n");
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
    EXPECT_EQ(namesIn(dir.path()), "gate input.txt output.txt") << "a file was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, InputChangeTest,
                         testing::Combine(testing::ValuesIn(kInputChanges),
                                          testing::ValuesIn(kGates)),
                         [](const testing::TestParamInfo<std::tuple<InputChange, Gate>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The gate itself changes nothing: an input left alone at it is read whole.
TEST(InputChange, UnchangedInputAtTheGateIsReadWhole) {
  WorkDir dir;
  writeFile(dir / "input.txt", "q(R)\nR(a int)\n12\n");
  ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
  const pid_t helper = fault::shellAtTheGate(dir, "true");
  ProgramRun run = runWith(dir, {"RELJOIN_TEST_READ_GATE=gate"});
  waitpid(helper, nullptr, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, console("input.txt", "q"));
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, "q(R)\nR(a int)12\n\nresult(a int)\n12\n");
}

struct TooLarge {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::string err;
};

void PrintTo(const TooLarge& c, std::ostream* os) { *os << c.name; }

const TooLarge kTooLarge[] = {
    {"Device",
     "/usr/bin/env",
     {"RELJOIN_TEST_MEMORY_BYTES=1048576", fault::kProgram, "/dev/zero", "output.txt"},
     "reljoin: cannot read input file '/dev/zero': it holds more than the 1 MiB of memory that "
     "the system has available\n"},
    {"Pipe",
     "/bin/sh",
     {"-c", "head -c 3000000 /dev/zero | RELJOIN_TEST_MEMORY_BYTES=1000 '" + fault::kProgram +
                "' /dev/stdin output.txt"},
     "reljoin: cannot read input file '/dev/stdin': it holds more than the 1000 bytes of memory "
     "that the system has available\n"},
    // Where the system cannot map it.
    {"RegularFileRead",
     "/usr/bin/env",
     {"RELJOIN_TEST_MEMORY_BYTES=10", "RELJOIN_TEST_READ_INPUT=1", fault::kProgram, "input.txt",
      "output.txt"},
     "reljoin: cannot read input file 'input.txt': it holds more than the 10 bytes of memory "
     "that the system has available\n"},
};

class TooLargeTest : public testing::TestWithParam<TooLarge> {};

TEST_P(TooLargeTest, StopsOnceTheInputExceedsTheMemoryAvailable) {
  const TooLarge& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", "q(R)\nR(a int)\n12\n");
  writeFile(dir / "output.txt", kOld);
  ProgramRun run = runProgram(c.program, c.args, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, kOld);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TooLargeTest, testing::ValuesIn(kTooLarge),
                         [](const testing::TestParamInfo<TooLarge>& info) {
                           return std::string(info.param.name);
                         });

// A regular file is mapped: its bytes are the system's file cache, not
// memory of the run's own, so no limit on that memory holds it back.
TEST(TooLarge, MappedInputNeedsNoMemoryOfItsOwn) {
  WorkDir dir;
  writeFile(dir / "input.txt", "q(R)\nR(a int)\n12\n");
  ProgramRun run = runWith(dir, {"RELJOIN_TEST_MEMORY_BYTES=10"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, console("input.txt", "q"));
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, "q(R)\nR(a int)12\n\nresult(a int)\n12\n");
}

// An input just within the limit is read.
TEST(TooLarge, InputAtTheLimitIsRead) {
  WorkDir dir;
  const std::string input = "q(R)\nR(a int)\n12\n";
  writeFile(dir / "input.txt", input);
  const std::string limit = "RELJOIN_TEST_MEMORY_BYTES=" + std::to_string(input.size());
  EXPECT_EQ(runWith(dir, {limit, "RELJOIN_TEST_READ_INPUT=1"}).status, 0);
  EXPECT_EQ(
      runProgram("/bin/sh",
                 {"-c", limit + " '" + fault::kProgram + "' /dev/stdin output.txt <input.txt"},
                 dir.path())
          .status,
      0);
}

// The installed program has no test settings: a limit of one byte changes
// nothing there.
TEST(TestKnobs, TheInstalledProgramIgnoresThem) {
  WorkDir dir;
  writeFile(dir / "input.txt", "q(R)\nR(a int)\n12\n");
  ProgramRun run = runWith(dir, {"RELJOIN_TEST_MEMORY_BYTES=1", "RELJOIN_TEST_THREAD_STARTS=0"},
                           {"input.txt", "output.txt"}, RELJOIN_PLAIN_BINARY);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// The total line of RELJOIN_STATS: how many threads ran.
int threadsThatRan(const std::string& err) {
  std::smatch m;
  static const std::regex total(
      "reljoin: stats: total: [0-9]+\\.[0-9]{3} s wall, [0-9]+\\.[0-9]{3} s cpu, peak [0-9]+ "
      "MiB, private peak [0-9]+ MiB, ([0-9]+) threads\n$");
  if (!std::regex_search(err, m, total)) return -1;
  return std::stoi(m[1]);
}

// Threads that cannot start: the run goes on with those it has, down to the
// main thread alone, with the same bytes.
TEST(ThreadStarts, RefusedThreadsLeaveTheSameBytes) {
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  ProgramRun reference = runWith(dir, {"RELJOIN_THREADS=1"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  std::string expected;
  ASSERT_TRUE(readFile(dir / "output.txt", expected));
  for (const char* starts : {"0", "1", "2"}) {
    SCOPED_TRACE(starts);
    ProgramRun run = runWith(dir, {"RELJOIN_THREADS=4", "RELJOIN_STATS=1",
                                   std::string("RELJOIN_TEST_THREAD_STARTS=") + starts});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, reference.out);
    EXPECT_LE(threadsThatRan(run.err), 1 + std::stoi(starts)) << run.err;
    EXPECT_GE(threadsThatRan(run.err), 1) << run.err;
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_TRUE(output == expected) << "the output file differs";
  }
}

// The same under the system's own limit: a user allowed one process has no
// thread to start.
TEST(ThreadStarts, UnderAProcessLimitOfOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers start threads of their own, which the limit refuses";
#endif
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  ProgramRun reference = runWith(dir, {"RELJOIN_THREADS=1"});
  std::string expected;
  ASSERT_TRUE(readFile(dir / "output.txt", expected));
  // The output where the user nobody may write it: root is exempt from the
  // limit, so the run drops to nobody.
  dir.shell("mkdir -m 777 out");
  RunSetup setup;
  setup.limits = {{RLIMIT_NPROC, 1}};
  setup.unprivileged = true;
  ProgramRun run = runProgram(fault::kProgram, {"input.txt", "out/output.txt"}, dir.path(), setup);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, reference.out);
  std::string output;
  ASSERT_TRUE(readFile(dir / "out/output.txt", output));
  EXPECT_TRUE(output == expected) << "the output file differs";
}

// A small input starts no thread at all, the transcript's included, however
// many threads are allowed.
TEST(ThreadStarts, SmallInputStartsNone) {
  WorkDir dir;
  writeFile(dir / "input.txt",
            "q(R,S)\nR(k int, a int)\n1,2\n3,4\n\nS(k int, b int)\n1,5\n3,6\n\n");
  ProgramRun run =
      runWith(dir, {"-u", "RELJOIN_TEST_MORSEL_BYTES", "RELJOIN_THREADS=8", "RELJOIN_STATS=1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(threadsThatRan(run.err), 1) << run.err;
}

}  // namespace

namespace {

// RELJOIN_THREADS=N means N threads in all: the transcript, written beside
// the indexes, is written by one of them, not by a thread more.
TEST(ThreadStarts, NeverMoreThanAsked) {
  WorkDir dir;
  std::string input = "q(R,S)\nR(k int, a int)\n";
  for (int i = 0; i < 400; ++i) input += std::to_string(i) + "," + std::to_string(i) + "\n";
  input += "\nS(k int, b int)\n";
  for (int i = 0; i < 400; ++i) input += std::to_string(i % 50) + ",7\n";
  writeFile(dir / "input.txt", input);
  for (const char* threads : {"2", "3", "256"}) {
    SCOPED_TRACE(threads);
    ProgramRun run = runWith(dir, {"RELJOIN_TEST_MORSEL_BYTES=16",
                                   std::string("RELJOIN_THREADS=") + threads, "RELJOIN_STATS=1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(threadsThatRan(run.err), std::stoi(threads)) << run.err;
  }
}

}  // namespace
