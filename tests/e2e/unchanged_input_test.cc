// What is no change of the input: a new mode, a new link, or a new file
// renamed over its name while the run goes on changes no byte that the run
// reads, and the run gives what it gives on the file left alone. And a file
// of the kernel's, whose size is no size, is read as `cat` reads it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::sameBytes;
using fault::WorkDir;

ProgramRun runWith(const WorkDir& dir, const std::vector<std::string>& environment,
                   const std::vector<std::string>& args = {"input.txt", "output.txt"}) {
  std::vector<std::string> all = environment;
  all.push_back(fault::kProgram);
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("/usr/bin/env", all, dir.path());
}

// A join whose index and rows the run makes after the gates.
std::string joinInput() {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < 5000; ++i) {
    text += std::to_string(i % 500) + ",a" + std::to_string(i) + "\n";
  }
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 500; ++i) text += std::to_string(i) + ",b\n";
  return text;
}

struct NoChange {
  const char* name;
  const char* commands;  // shell commands, run in the work folder at the gate
};

const NoChange kNoChanges[] = {
    {"ModeChanged", "chmod 600 input.txt"},
    {"LinkAdded", "ln input.txt another-name.txt"},
    // The safe save of editors: a new file takes the name, the run keeps
    // reading the file it opened.
    {"NewFileRenamedOverIt", "printf 'q(R)\\nR(a int)\\nnew\\n' >new.txt && mv new.txt input.txt"},
};

void PrintTo(const NoChange& c, std::ostream* os) { *os << c.name; }

struct Gate {
  const char* name;
  std::vector<std::string> environment;
};

const Gate kGates[] = {
    {"Mapped", {"RELJOIN_TEST_READ_GATE=gate"}},
    {"Read", {"RELJOIN_TEST_READ_GATE=gate", "RELJOIN_TEST_READ_INPUT=1"}},
    {"MappedAtTheRows", {"RELJOIN_TEST_STEP_GATE=rows:gate"}},
    {"MappedAtTheEnd", {"RELJOIN_TEST_END_GATE=gate"}},
};

void PrintTo(const Gate& g, std::ostream* os) { *os << g.name; }

class NoChangeTest : public testing::TestWithParam<std::tuple<NoChange, Gate>> {};

TEST_P(NoChangeTest, RunsAsOnTheFileLeftAlone) {
  const auto& [change, gate] = GetParam();
  for (const char* threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=3"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    writeFile(dir / "input.txt", joinInput());
    const ProgramRun alone = runWith(dir, {threads}, {"input.txt", "reference.txt"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::string expected;
    ASSERT_TRUE(readFile(dir / "reference.txt", expected));
    ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
    const pid_t helper = fault::shellAtTheGate(dir, change.commands);
    ASSERT_GT(helper, 0);
    std::vector<std::string> environment = gate.environment;
    environment.push_back(threads);
    const ProgramRun run = runWith(dir, environment);
    int helperStatus = -1;
    waitpid(helper, &helperStatus, 0);
    ASSERT_EQ(helperStatus, 0) << "the change was not made at the gate";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, alone.out);
    EXPECT_EQ(run.err, alone.err);
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_TRUE(sameBytes(expected, output));
  }
}

INSTANTIATE_TEST_SUITE_P(NoChanges, NoChangeTest,
                         testing::Combine(testing::ValuesIn(kNoChanges), testing::ValuesIn(kGates)),
                         [](const testing::TestParamInfo<std::tuple<NoChange, Gate>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A sysfs file says it holds a page (4096 bytes) and holds a few: read as a
// stream, it gives what a regular file of the same bytes gives.
TEST(KernelFile, SysfsFileIsReadAsItsBytes) {
  const char* const kCandidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled",
                                     "/sys/devices/system/cpu/online", "/sys/power/state",
                                     "/sys/kernel/kexec_loaded"};
  std::string path;
  std::string bytes;
  for (const char* candidate : kCandidates) {
    struct stat info;
    std::ifstream in(candidate, std::ios::binary);
    if (stat(candidate, &info) != 0 || !in) continue;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a file whose size says other than its bytes shows the rule.
    if (!bytes.empty() && static_cast<size_t>(info.st_size) != bytes.size()) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) GTEST_SKIP() << "no sysfs file whose size is not its length here";
  WorkDir dir;
  writeFile(dir / "copy.txt", bytes);
  const ProgramRun copy = runWith(dir, {}, {"copy.txt", "from-copy.txt"});
  const ProgramRun run = runWith(dir, {}, {path, "output.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.status, copy.status);
  // The same warnings as the copy's, if any, under the file's own name.
  std::string copyErr = copy.err;
  for (size_t at = copyErr.find("copy.txt"); at != std::string::npos;
       at = copyErr.find("copy.txt", at + path.size())) {
    copyErr.replace(at, 8, path);
  }
  EXPECT_EQ(run.err, copyErr);
  std::string fromCopy;
  std::string output;
  ASSERT_TRUE(readFile(dir / "from-copy.txt", fromCopy));
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, fromCopy);
}

}  // namespace
