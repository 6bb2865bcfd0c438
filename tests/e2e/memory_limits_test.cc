// The system's memory limits: an endless input stops at the limit having
// taken about that much memory; an address-space limit leaves the run its
// threads' worth of room; a memory cgroup's limit gives status 2 and a
// message where the system would otherwise kill the run; a cgroup's CPU
// quota sets the default number of threads.

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

const std::string kOld = "earlier content\n";
constexpr long long kMiB = 1 << 20;

// The tests that weigh memory or limit the address space mean nothing
// under the sanitizers, which reserve terabytes and keep memory of their
// own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What a run gave, with the most memory it held at once.
struct MeasuredRun {
  ProgramRun run;
  long long peakBytes = 0;
};

// Where a measured run takes its standard input from.
struct Input {
  std::string file;      // opened as standard input when not empty
  bool endless = false;  // else: a pipe whose writer never stops
  // For the endless pipe: once its writer has written `holdAfter` bytes, it
  // takes `holdBytes` of memory of its own and holds them while it writes
  // on; it joins the run's cgroup first.
  size_t holdAfter = 0;
  size_t holdBytes = 0;
};

std::string readAll(const std::string& path) {
  std::string bytes;
  readFile(path, bytes);
  return bytes;
}

// Runs `args` (the first the program) in `dir`, standard output and error
// to files, and weighs it (peak_memory.cc). `cgroupProcs`, when not empty, is
// the cgroup.procs file of a cgroup that the run joins before the program
// starts.
MeasuredRun runMeasured(const WorkDir& dir, const std::vector<std::string>& args,
                        const Input& input = {}, const std::string& cgroupProcs = "") {
  MeasuredRun measured;
  int pipeEnds[2] = {-1, -1};
  pid_t writer = -1;
  if (input.endless) {
    if (pipe(pipeEnds) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return measured;
    }
    writer = fork();
    if (writer == 0) {
      close(pipeEnds[0]);
      signal(SIGPIPE, SIG_DFL);
      if (input.holdBytes > 0 && !cgroupProcs.empty()) {
        const int procs = open(cgroupProcs.c_str(), O_WRONLY);
        if (procs < 0 || write(procs, "0", 1) != 1) _exit(126);
        close(procs);
      }
      std::string block;
      for (int i = 0; i < 4096; ++i) block += "1,x\n";
      size_t written = 0;
      // Ends when the reader has gone.
      for (;;) {
        const ssize_t n = write(pipeEnds[1], block.data(), block.size());
        if (n <= 0) break;
        const size_t before = written;
        written += static_cast<size_t>(n);
        if (input.holdBytes > 0 && before < input.holdAfter && written >= input.holdAfter) {
          char* held = static_cast<char*>(malloc(input.holdBytes));
          if (held != nullptr) memset(held, 1, input.holdBytes);
        }
      }
      _exit(0);
    }
  }
  const std::string out = dir / ".stdout";
  const std::string err = dir / ".stderr";
  const std::string peak = dir / ".peak";
  const pid_t child = fork();
  if (child == 0) {
    if (!cgroupProcs.empty()) {
      const int procs = open(cgroupProcs.c_str(), O_WRONLY);
      if (procs < 0 || write(procs, "0", 1) != 1) _exit(126);
      close(procs);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    int in = -1;
    if (input.endless) {
      in = pipeEnds[0];
      close(pipeEnds[1]);
    } else {
      in = open(input.file.empty() ? "/dev/null" : input.file.c_str(), O_RDONLY);
    }
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv = {const_cast<char*>(RELJOIN_PEAK_MEMORY),
                               const_cast<char*>(peak.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (input.endless) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "waitpid: " << std::strerror(errno);
    return measured;
  }
  if (writer > 0) waitpid(writer, nullptr, 0);
  measured.run.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                        : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                              : -1;
  measured.run.out = readAll(out);
  measured.run.err = readAll(err);
  unlink(out.c_str());
  unlink(err.c_str());
  const std::string kib = readAll(peak);
  measured.peakBytes = kib.empty() ? -1 : std::stoll(kib) * 1024;
  unlink(peak.c_str());
  return measured;
}

struct Endless {
  const char* name;
  std::string path;  // the INPUT argument
  Input input;
};

void PrintTo(const Endless& c, std::ostream* os) { *os << c.name; }

const Endless kEndless[] = {
    {"Device", "/dev/zero", {}},
    {"Pipe", "/dev/stdin", {"", true}},
};

class EndlessInputTest : public testing::TestWithParam<Endless> {};

// The read stops at the limit: the run takes about the limit of memory
// (the program itself adds a few MiB), not twice as much, and fails with
// the documented message, the output file as it was.
TEST_P(EndlessInputTest, StopsAtTheLimitWithoutPassingIt) {
  const Endless& c = GetParam();
  constexpr long long kLimit = 64 * kMiB;
  WorkDir dir;
  writeFile(dir / "output.txt", kOld);
  const MeasuredRun m =
      runMeasured(dir,
                  {"/usr/bin/env", "RELJOIN_TEST_MEMORY_BYTES=" + std::to_string(kLimit),
                   fault::kProgram, c.path, "output.txt"},
                  c.input);
  EXPECT_EQ(m.run.status, 2);
  EXPECT_EQ(m.run.out, "");
  EXPECT_EQ(m.run.err, "reljoin: cannot read input file '" + c.path +
                           "': it holds more than the 64 MiB of memory that the system has "
                           "available\n");
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, kOld);
  if (kSanitized) return;
  EXPECT_GE(m.peakBytes, kLimit) << "the read stopped before the limit";
  EXPECT_LE(m.peakBytes, kLimit + 24 * kMiB) << "the read took more than the limit";
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndlessInputTest, testing::ValuesIn(kEndless),
                         [](const testing::TestParamInfo<Endless>& info) {
                           return std::string(info.param.name);
                         });

// An input of several megabytes that the threads share in many morsels.
std::string largeInput(int rows = 400000) {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < rows; ++i) text += std::to_string(i % 5000) + ",a" + std::to_string(i) + "\n";
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",b\n";
  return text;
}

// A run of RELJOIN_THREADS=1 on `input.txt` in `dir`: what every other run
// must give.
ProgramRun reference(const WorkDir& dir, std::string& output) {
  ProgramRun run = runProgram("/usr/bin/env",
                              {"RELJOIN_THREADS=1", "RELJOIN_TEST_MORSEL_BYTES=0", fault::kProgram,
                               "input.txt", "reference.txt"},
                              dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(readFile(dir / "reference.txt", output));
  return run;
}

// Each thread reserves address space for its stack and its heap; under
// `ulimit -v` many threads still give the same bytes, never "out of memory".
TEST(AddressSpaceLimit, ManyThreadsGiveTheSameBytes) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  std::string expected;
  const ProgramRun ref = reference(dir, expected);
  for (const char* threads : {"RELJOIN_THREADS=32", "RELJOIN_THREADS=256"}) {
    for (rlim_t limit : {rlim_t{1228800000}, rlim_t{300000000}}) {
      SCOPED_TRACE(std::string(threads) + " ulimit -v " + std::to_string(limit / 1024));
      RunSetup setup;
      setup.limits = {{RLIMIT_AS, limit}};
      ProgramRun run = runProgram(
          "/usr/bin/env", {threads, fault::kProgram, "input.txt", "output.txt"}, dir.path(), setup);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, ref.out);
      std::string output;
      ASSERT_TRUE(readFile(dir / "output.txt", output));
      EXPECT_TRUE(fault::sameBytes(expected, output));
    }
  }
}

// A cgroup of the test's own, below the one that holds the test, with one
// controller's files; removed afterwards. `path` stays empty where none can
// be made (no cgroups, no permission), and `why` tells why.
class ChildCgroup {
 public:
  // `controller`: "memory" or "cpu".
  explicit ChildCgroup(const std::string& controller) {
    std::ifstream self("/proc/self/cgroup");
    std::string line, v1, v2;
    bool unified = false;
    while (std::getline(self, line)) {
      const size_t first = line.find(':');
      const size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      if (controllers.find("," + controller + ",") != std::string::npos) {
        v1 = line.substr(second + 1);
      }
      if (line.compare(0, 3, "0::") == 0) v2 = line.substr(3);
    }
    std::vector<std::string> parents;
    if (!v1.empty()) {
      parents = {"/sys/fs/cgroup/" + controller + v1, "/sys/fs/cgroup/" + controller};
      if (controller == "cpu") parents.push_back("/sys/fs/cgroup/cpu,cpuacct" + v1);
    } else if (!v2.empty()) {
      unified = true;
      parents = {"/sys/fs/cgroup" + v2};
    }
    const std::string name = "/reljoin-test-" + std::to_string(getpid());
    for (const std::string& parent : parents) {
      removeLeftovers(parent);
      if (mkdir((parent + name).c_str(), 0755) == 0) {
        path_ = parent + name;
        unified_ = unified;
        return;
      }
      why_ += parent + name + ": " + std::strerror(errno) + "; ";
    }
    if (parents.empty()) why_ = "no cgroup holds the " + controller + " controller";
  }
  // The system may still hold the cgroup for a moment after its last
  // process ended; what stays is removed by the next test that makes one.
  ~ChildCgroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  ChildCgroup(const ChildCgroup&) = delete;
  ChildCgroup& operator=(const ChildCgroup&) = delete;

  const std::string& path() const { return path_; }
  bool unified() const { return unified_; }
  const std::string& why() const { return why_; }

  // Writes `value` to the cgroup's file `name`; false when it cannot.
  bool set(const std::string& name, const std::string& value) const {
    std::ofstream file(path_ + "/" + name);
    file << value << std::flush;
    return static_cast<bool>(file);
  }

 private:
  // Removes the cgroups that earlier test runs, now ended, left in `parent`.
  static void removeLeftovers(const std::string& parent) {
    DIR* folder = opendir(parent.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> ended;
    while (const dirent* entry = readdir(folder)) {
      const std::string entryName = entry->d_name;
      const std::string prefix = "reljoin-test-";
      if (entryName.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string pid = entryName.substr(prefix.size());
      if (access(("/proc/" + pid).c_str(), F_OK) != 0) ended.push_back(parent + "/" + entryName);
    }
    closedir(folder);
    for (const std::string& path : ended) rmdir(path.c_str());
  }

  std::string path_;
  bool unified_ = false;
  std::string why_;
};

struct CgroupCase {
  const char* name;
  std::string (*input)();
  long long limit;
  const char* err;  // a regular expression; empty: status 0 with the reference bytes
};

void PrintTo(const CgroupCase& c, std::ostream* os) { *os << c.name; }

// An input whose later relations make large indexes.
std::string indexHeavyInput() {
  std::string text = "q(R,S,T)\nR(k int, a char(8))\n";
  for (int i = 0; i < 200000; ++i) text += std::to_string(i) + ",a" + std::to_string(i) + "\n";
  text += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 1000000; ++i) text += std::to_string(i) + ",b" + std::to_string(i) + "\n";
  text += "\nT(b char(8), c int)\n";
  for (int i = 0; i < 1000000; ++i)
    text += "b" + std::to_string(i) + "," + std::to_string(i) + "\n";
  return text;
}

const CgroupCase kCgroupCases[] = {
    // 39 MB under 40 MiB: the input is mapped, and the system's file cache
    // holds as much of it as the room leaves.
    {"InputLargerThanTheRoom", [] { return largeInput(2900000); }, 40 * kMiB, ""},
    // The input fits, its indexes do not.
    {"IndexesLargerThanTheRoom", indexHeavyInput, 24 * kMiB,
     "reljoin: out of memory joining input file 'input\\.txt' into output file 'output\\.txt': it "
     "needs more than the [0-9]+ MiB of memory that the memory cgroup's limit of 24 MiB leaves "
     "the run\n"},
    {"RunThatFits", [] { return largeInput(); }, 64 * kMiB, ""},
};

class MemoryCgroupTest : public testing::TestWithParam<CgroupCase> {};

// Past a memory cgroup's limit the system kills a process without a word;
// the run stops short of it with status 2 and a message, the output as it
// was, and a run that fits gives its bytes.
TEST_P(MemoryCgroupTest, StatusTwoInsteadOfAKill) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory does not fit the limit";
  const CgroupCase& c = GetParam();
  ChildCgroup cgroup("memory");
  if (cgroup.path().empty()) GTEST_SKIP() << "cannot make a memory cgroup: " << cgroup.why();
  const std::string limitFile = cgroup.unified() ? "memory.max" : "memory.limit_in_bytes";
  if (!cgroup.set(limitFile, std::to_string(c.limit))) {
    GTEST_SKIP() << "cannot set " << cgroup.path() << "/" << limitFile;
  }
  // No swap to spill into where the cgroup allows it, so the limit binds.
  if (cgroup.unified()) {
    cgroup.set("memory.swap.max", "0");
  } else {
    cgroup.set("memory.swappiness", "0");
  }
  WorkDir dir;
  writeFile(dir / "input.txt", c.input());
  writeFile(dir / "output.txt", kOld);
  std::string expected;
  const ProgramRun ref = *c.err == '\0' ? reference(dir, expected) : ProgramRun();
  // The program's own morsels and two threads, whatever the suite's run
  // asks: tiny morsels take memory of their own beyond the budget's.
  const MeasuredRun m =
      runMeasured(dir,
                  {"/usr/bin/env", "RELJOIN_TEST_MORSEL_BYTES=0", "RELJOIN_THREADS=2",
                   fault::kProgram, "input.txt", "output.txt"},
                  {}, cgroup.path() + "/cgroup.procs");
  ASSERT_NE(m.run.status, 126) << "could not join the cgroup";
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  if (*c.err == '\0') {
    EXPECT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(m.run.out, ref.out);
    EXPECT_TRUE(fault::sameBytes(expected, output));
    return;
  }
  EXPECT_EQ(m.run.status, 2);
  EXPECT_TRUE(std::regex_match(m.run.err, std::regex(c.err))) << m.run.err;
  EXPECT_EQ(output, kOld);
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryCgroupTest, testing::ValuesIn(kCgroupCases),
                         [](const testing::TestParamInfo<CgroupCase>& info) {
                           return std::string(info.param.name);
                         });

// A memory cgroup of the test's own with `limit` bytes and no swap;
// `path()` is empty and `why()` tells why where none can be made.
struct LimitedCgroup {
  explicit LimitedCgroup(long long limit) : cgroup("memory") {
    if (cgroup.path().empty()) {
      why = "cannot make a memory cgroup: " + cgroup.why();
      return;
    }
    const std::string limitFile = cgroup.unified() ? "memory.max" : "memory.limit_in_bytes";
    if (!cgroup.set(limitFile, std::to_string(limit))) {
      why = "cannot set " + cgroup.path() + "/" + limitFile;
      return;
    }
    if (cgroup.unified()) {
      cgroup.set("memory.swap.max", "0");
    } else {
      cgroup.set("memory.swappiness", "0");
    }
    procs = cgroup.path() + "/cgroup.procs";
  }
  ChildCgroup cgroup;
  std::string procs;  // empty where the cgroup cannot be used
  std::string why;
};

// An endless pipe in a memory cgroup stops at the cgroup's room, with the
// figure and the limit that set it, never killed.
TEST(MemoryCgroup, EndlessPipeStopsAtTheCgroupsRoom) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory does not fit the limit";
  LimitedCgroup limited(48 * kMiB);
  if (limited.procs.empty()) GTEST_SKIP() << limited.why;
  WorkDir dir;
  writeFile(dir / "output.txt", kOld);
  const MeasuredRun m =
      runMeasured(dir, {fault::kProgram, "/dev/stdin", "output.txt"}, {"", true}, limited.procs);
  ASSERT_NE(m.run.status, 126) << "could not join the cgroup";
  EXPECT_EQ(m.run.status, 2);
  EXPECT_TRUE(std::regex_match(
      m.run.err, std::regex("reljoin: cannot read input file '/dev/stdin': it holds more than the "
                            "[0-9]+ MiB of memory that the memory cgroup's limit of 48 MiB "
                            "leaves the run\n")))
      << m.run.err;
  EXPECT_EQ(readAll(dir / "output.txt"), kOld);
}

// The room is read again as the run grows: memory that another process of
// the cgroup takes meanwhile stops the read short of the limit, where a
// room sized once at the start would let the system kill the run.
TEST(MemoryCgroup, MemoryTakenDuringTheRunIsLeftToItsTaker) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory does not fit the limit";
  LimitedCgroup limited(96 * kMiB);
  if (limited.procs.empty()) GTEST_SKIP() << limited.why;
  WorkDir dir;
  writeFile(dir / "output.txt", kOld);
  Input taker{"", true};
  taker.holdAfter = 6 * kMiB;
  taker.holdBytes = 48 * kMiB;
  const MeasuredRun m =
      runMeasured(dir, {fault::kProgram, "/dev/stdin", "output.txt"}, taker, limited.procs);
  ASSERT_NE(m.run.status, 126) << "could not join the cgroup";
  EXPECT_EQ(m.run.status, 2) << m.run.err;
  EXPECT_TRUE(std::regex_match(
      m.run.err, std::regex("reljoin: cannot read input file '/dev/stdin': it holds more than the "
                            "[0-9]+ MiB of memory that the memory cgroup's limit of 96 MiB "
                            "leaves the run\\n")))
      << m.run.err;
  EXPECT_LT(m.peakBytes, 48 * kMiB);
  EXPECT_EQ(readAll(dir / "output.txt"), kOld);
}

// A relation joined at random whose tuples fill most of the input: each row
// reads a tuple that memory may no longer hold.
std::string randomlyReadInput() {
  std::string text = "q(R,S)\nR(k int, a char(8))\n";
  for (int i = 0; i < 400000; ++i) {
    text += std::to_string(i * 7919LL % 200000) + ",a" + std::to_string(i) + "\n";
  }
  text += "\nS(k int, b char(200))\n";
  const std::string filler(190, 'x');
  for (int i = 0; i < 200000; ++i)
    text += std::to_string(i) + "," + filler + std::to_string(i) + "\n";
  return text;
}

// Where a memory cgroup cannot hold a mapped input beside the run's own
// memory, its pages are read from the disk at every touch: the run ends
// with status 2 and says so within a second or so, where it would
// otherwise spend minutes in the system (the bound of the timeout).
TEST(MemoryCgroup, InputReadAgainAndAgainEndsTheRun) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory does not fit the limit";
  if (access("/usr/bin/timeout", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/timeout to bound the run";
  LimitedCgroup limited(20 * kMiB);
  if (limited.procs.empty()) GTEST_SKIP() << limited.why;
  WorkDir dir;
  struct statfs where;
  if (statfs(dir.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC) {
    GTEST_SKIP() << dir.path() << " is on tmpfs: the input's pages are never read from a disk";
  }
  writeFile(dir / "input.txt", randomlyReadInput());
  writeFile(dir / "output.txt", kOld);
  // The input's pages leave the file cache, so that the run reads them.
  const int fd = open((dir / "input.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fdatasync(fd), 0);
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  close(fd);
  const MeasuredRun m = runMeasured(
      dir,
      {"/usr/bin/timeout", "-s", "KILL", "60", "/usr/bin/env", "RELJOIN_TEST_MORSEL_BYTES=0",
       "RELJOIN_THREADS=2", fault::kProgram, "input.txt", "output.txt"},
      {}, limited.procs);
  ASSERT_NE(m.run.status, 126) << "could not join the cgroup";
  EXPECT_EQ(m.run.status, 2) << m.run.err;
  EXPECT_TRUE(std::regex_match(
      m.run.err,
      std::regex("reljoin: out of memory joining input file 'input\\.txt' into output file "
                 "'output\\.txt': the input's pages were read from the disk [0-9]+ times over, "
                 "as the memory cgroup's limit of 20 MiB cannot hold them beside the run's own "
                 "memory\n")))
      << m.run.err;
  EXPECT_EQ(readAll(dir / "output.txt"), kOld);
}

// The total line of RELJOIN_STATS: its peak and its private peak, in MiB.
bool peaksOf(const std::string& err, long& peak, long& privatePeak) {
  std::smatch m;
  static const std::regex total("peak ([0-9]+) MiB, private peak ([0-9]+) MiB, [0-9]+ threads\n$");
  if (!std::regex_search(err, m, total)) return false;
  peak = std::stol(m[1]);
  privatePeak = std::stol(m[2]);
  return true;
}

// The input is mapped, not copied: a run whose index is small holds the
// input's pages in its peak, but few of them in memory of its own.
TEST(MappedInput, InputPagesAreNotPrivateMemory) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory is memory of the run's own";
  WorkDir dir;
  const std::string input = largeInput(2900000);
  writeFile(dir / "input.txt", input);
  for (const char* read : {"RELJOIN_TEST_READ_INPUT=0", "RELJOIN_TEST_READ_INPUT=1"}) {
    SCOPED_TRACE(read);
    const ProgramRun run =
        runProgram("/usr/bin/env",
                   {"RELJOIN_STATS=1", "RELJOIN_TEST_MORSEL_BYTES=0", "RELJOIN_THREADS=2", read,
                    fault::kProgram, "input.txt", "output.txt"},
                   dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    long peak = 0, privatePeak = 0;
    ASSERT_TRUE(peaksOf(run.err, peak, privatePeak)) << run.err;
    const long inputMiB = static_cast<long>(input.size() >> 20);
    EXPECT_GE(peak, inputMiB);
    if (read[sizeof "RELJOIN_TEST_READ_INPUT=" - 1] == '1') {
      EXPECT_GE(privatePeak, inputMiB) << "a copy is memory of the run's own";
    } else {
      EXPECT_LT(privatePeak, inputMiB / 4);
    }
  }
}

// The total line of RELJOIN_STATS: how many threads ran.
int threadsThatRan(const std::string& err) {
  std::smatch m;
  static const std::regex total("peak [0-9]+ MiB, private peak [0-9]+ MiB, ([0-9]+) threads\n$");
  if (!std::regex_search(err, m, total)) return -1;
  return std::stoi(m[1]);
}

// A CPU quota of one processor leaves the run one thread by default;
// RELJOIN_THREADS still sets any number.
TEST(CpuQuota, OneProcessorsQuotaMeansOneThread) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) {
    GTEST_SKIP() << "one processor gives one thread with or without a quota";
  }
  ChildCgroup cgroup("cpu");
  if (cgroup.path().empty()) GTEST_SKIP() << "cannot make a cpu cgroup: " << cgroup.why();
  const bool set1 = cgroup.unified() ? cgroup.set("cpu.max", "100000 100000")
                                     : cgroup.set("cpu.cfs_period_us", "100000") &&
                                           cgroup.set("cpu.cfs_quota_us", "100000");
  if (!set1) GTEST_SKIP() << "cannot set a CPU quota in " << cgroup.path();
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  const std::string procs = cgroup.path() + "/cgroup.procs";
  const MeasuredRun free =
      runMeasured(dir, {"/usr/bin/env", "-u", "RELJOIN_THREADS", "RELJOIN_STATS=1", fault::kProgram,
                        "input.txt", "output.txt"});
  EXPECT_GT(threadsThatRan(free.run.err), 1) << free.run.err;
  const MeasuredRun quota = runMeasured(dir,
                                        {"/usr/bin/env", "-u", "RELJOIN_THREADS", "RELJOIN_STATS=1",
                                         fault::kProgram, "input.txt", "output.txt"},
                                        {}, procs);
  EXPECT_EQ(quota.run.status, 0) << quota.run.err;
  EXPECT_EQ(threadsThatRan(quota.run.err), 1) << quota.run.err;
  const MeasuredRun asked = runMeasured(dir,
                                        {"/usr/bin/env", "RELJOIN_THREADS=3", "RELJOIN_STATS=1",
                                         fault::kProgram, "input.txt", "output.txt"},
                                        {}, procs);
  EXPECT_GT(threadsThatRan(asked.run.err), 1) << asked.run.err;
}

}  // namespace
