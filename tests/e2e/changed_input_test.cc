// A mapped input that another process changes in the middle of a run: cut
// short, a hole punched in it, cut and grown again, or written over. The
// part that changed may read as zeros, with no line feed left, where the
// run saw tuples a moment before; whatever the phase, the run must stop
// with status 2 "changed while it was read", the output as it was, in
// about the time of a run on the unchanged input, never in time that grows
// with the tuples times the bytes.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::namesIn;

using fault::WorkDir;

const std::string kOld = "earlier content\n";

// R probes an index of S for each of its rows, and every row has a match:
// a part of S that reads as zeros without the run stopping would cost a
// scan of the rest of S's bytes for every row of R, minutes in all.
struct Input {
  std::string text;
  size_t tuplesOfS = 0;  // where S's tuple lines begin
};

const Input& input() {
  static const Input made = [] {
    Input in;
    constexpr int kKeys = 200000;
    in.text = "q(R,S)\nR(k int, a char(8))\n";
    for (int i = 0; i < 2 * kKeys; ++i) {
      in.text += std::to_string(i % kKeys) + ",a" + std::to_string(i) + "\n";
    }
    in.text += "\nS(k int, b char(30))\n";
    in.tuplesOfS = in.text.size();
    for (int i = 0; i < kKeys; ++i) {
      in.text += std::to_string(i) + ",bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n";
    }
    return in;
  }();
  return made;
}

// The changes, made on the file at `path` by another process while the
// run waits at its gate. The parts that change are S's tuple lines less
// their first page, so that the header and a few tuples remain.
struct Change {
  const char* name;
  std::function<bool(const std::string& path)> make;
};

off_t changeBegins() { return static_cast<off_t>((input().tuplesOfS / 4096 + 1) * 4096); }
off_t fileSize() { return static_cast<off_t>(input().text.size()); }

bool punchHole(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool punched = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, changeBegins(),
                                 fileSize() - changeBegins()) == 0;
  close(fd);
  return punched;
}

bool writeOver(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const std::string bytes(static_cast<size_t>(fileSize() - changeBegins()), 'x');
  const bool written =
      pwrite(fd, bytes.data(), bytes.size(), changeBegins()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return written;
}

const Change kChanges[] = {
    {"Cut", [](const std::string& path) { return truncate(path.c_str(), changeBegins()) == 0; }},
    {"HolePunched", punchHole},
    {"CutAndGrown",
     [](const std::string& path) {
       return truncate(path.c_str(), changeBegins()) == 0 &&
              truncate(path.c_str(), fileSize()) == 0;
     }},
    {"WrittenOver", writeOver},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// The steps at which the run waits for the change (the test settings'
// RELJOIN_TEST_STEP_GATE).
const char* const kSteps[] = {"line scan", "parsing", "index keys", "rows"};

// The same run on the unchanged input: its console and how long it took.
struct Unchanged {
  std::string out;
  double seconds = 0;
};

// Runs the program in `dir` under `environment`, with morsels of the
// program's own size: the input must be large for a hang to show, and
// morsels of a few bytes would make even the unchanged run take minutes.
ProgramRun runWith(const WorkDir& dir, const std::vector<std::string>& environment,
                   long long killAfterMs = 0) {
  std::vector<std::string> all = environment;
  all.push_back("RELJOIN_TEST_MORSEL_BYTES=0");
  all.push_back(fault::kProgram);
  all.push_back("input.txt");
  all.push_back("output.txt");
  RunSetup setup;
  setup.killAfterMs = killAfterMs;
  return runProgram("/usr/bin/env", all, dir.path(), setup);
}

const Unchanged& unchangedRun(const std::string& threads) {
  static std::map<std::string, Unchanged> runs;
  auto found = runs.find(threads);
  if (found != runs.end()) return found->second;
  WorkDir dir;
  writeFile(dir / "input.txt", input().text);
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = runWith(dir, {threads});
  Unchanged& made = runs[threads];
  made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.err;
  made.out = run.out;
  return made;
}

bool holesPunchable(const WorkDir& dir) {
  writeFile(dir / "probe", std::string(3 * 4096, 'p'));
  const int fd = open((dir / "probe").c_str(), O_WRONLY);
  const bool punched =
      fd >= 0 && fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 4096, 4096) == 0;
  if (fd >= 0) close(fd);
  unlink((dir / "probe").c_str());
  return punched;
}

class ChangedInputTest : public testing::TestWithParam<std::tuple<Change, const char*>> {};

TEST_P(ChangedInputTest, StopsSoonWithStatusTwoAndTheOutputAsItWas) {
  const auto& [change, step] = GetParam();
  for (const std::string threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=3"}) {
    SCOPED_TRACE(threads);
    const Unchanged& unchanged = unchangedRun(threads);
    WorkDir dir;
    if (std::string(change.name) == "HolePunched" && !holesPunchable(dir)) {
      GTEST_SKIP() << "the file system of " << dir.path() << " cannot punch holes";
    }
    writeFile(dir / "input.txt", input().text);
    writeFile(dir / "output.txt", kOld);
    ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
    const pid_t helper = fault::atTheGate(dir, [&] { return change.make(dir / "input.txt"); });
    ASSERT_GT(helper, 0);
    // Far above the run's own time; without a bound on each scan the run
    // takes minutes.
    const long long bound = 10000 + static_cast<long long>(unchanged.seconds * 20000);
    ProgramRun run =
        runWith(dir, {threads, std::string("RELJOIN_TEST_STEP_GATE=") + step + ":gate"}, bound);
    int helperStatus = -1;
    waitpid(helper, &helperStatus, 0);
    ASSERT_EQ(helperStatus, 0) << "the file was not changed at the gate";

    ASSERT_NE(run.status, 137) << "still running after " << bound << " ms";
    EXPECT_EQ(run.status, 2);
    // What the run said before it stopped; warnings about what it read of
    // the changed part may come before the last line.
    EXPECT_EQ(run.out, unchanged.out.substr(0, run.out.size()));
    const std::string changed = "reljoin: input file 'input.txt' changed while it was read\n";
    ASSERT_GE(run.err.size(), changed.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - changed.size()), changed);
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
    EXPECT_EQ(namesIn(dir.path()), "gate input.txt output.txt") << "a file was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, ChangedInputTest,
                         testing::Combine(testing::ValuesIn(kChanges), testing::ValuesIn(kSteps)),
                         [](const testing::TestParamInfo<std::tuple<Change, const char*>>& info) {
                           std::string step = std::get<1>(info.param);
                           for (char& c : step) {
                             if (c == ' ') c = '_';
                           }
                           return std::string(std::get<0>(info.param).name) + "_At_" + step;
                         });

}  // namespace
