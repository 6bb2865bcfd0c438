// Files that fail the program: an output it cannot create or write, an input
// it cannot read, input and output that are one file; and inputs that are
// not regular files. Each case states the exact status, standard output and
// standard error, and what the output file holds afterwards: untouched,
// complete, or exactly what was written before the failure.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::console;
using fault::runReljoin;
using fault::sameBytes;
using fault::WorkDir;

// Every case's input.txt: a product of two one-tuple relations.
const std::string kInput = "q(R,S)\nR(a int)\n12\n\nS(b int)\n34\n\n";
const std::string kTrace = "a int b int\n";
const std::string kOutput = "q(R,S)\nR(a int)12\n\nS(b int)34\n\n\nresult(a int,b int)\n12,34\n";
const std::string kOld = "earlier content\n";

struct FileFault {
  const char* name;
  const char* setup;  // shell commands run in the work folder first
  std::vector<std::string> args;
  bool unprivileged;  // run as nobody when the test runs as root
  std::string out;
  std::string err;
  const char* checked;                 // a path checked afterwards (may be empty)
  std::optional<std::string> content;  // its content; nullopt: it must not exist
};

// (A missing input, a missing output folder, /dev/full as the output, and
// input and output as one path, a symlink or a hard link are case folders.)
const FileFault kFileFaults[] = {
    // The output cannot be opened: nothing on standard output at all.
    {"OutputReadOnly",
     "printf 'earlier content\\n' >output.txt && chmod 444 output.txt",
     {"input.txt", "output.txt"},
     true,
     "",
     "reljoin: cannot open output file 'output.txt': Permission denied\n",
     "output.txt",
     kOld},
    {"OutputInReadOnlyFolder",
     "mkdir ro && chmod 555 ro",
     {"input.txt", "ro/output.txt"},
     true,
     "",
     "reljoin: cannot open output file 'ro/output.txt': Permission denied\n",
     "ro/output.txt",
     std::nullopt},
    {"OutputIsADirectory",
     "mkdir out.d",
     {"input.txt", "out.d"},
     false,
     "",
     "reljoin: cannot open output file 'out.d': Is a directory\n",
     "",
     std::nullopt},
    // The input cannot be read: the output is neither created nor changed
    // (nobody could write this output.txt, so only the input stops it).
    {"InputUnreadable",
     "chmod 000 input.txt && printf 'earlier content\\n' >output.txt && chmod 666 output.txt",
     {"input.txt", "output.txt"},
     true,
     "",
     "reljoin: cannot read input file 'input.txt': Permission denied\n",
     "output.txt",
     kOld},
    {"InputIsADirectory",
     "mkdir in.d",
     {"in.d", "output.txt"},
     false,
     "",
     "reljoin: cannot read input file 'in.d': Is a directory\n",
     "output.txt",
     std::nullopt},
    // Input and output are one file: it is left exactly as it was.
    {"SameFileByOtherSpelling",
     "mkdir sub",
     {"input.txt", "sub/../input.txt"},
     false,
     "",
     "reljoin: input file 'input.txt' and output file 'sub/../input.txt' are the same file; "
     "nothing written\n",
     "input.txt",
     kInput},
    {"SameFileInputIsSymlink",
     "ln -s input.txt link.txt",
     {"link.txt", "input.txt"},
     false,
     "",
     "reljoin: input file 'link.txt' and output file 'input.txt' are the same file; nothing "
     "written\n",
     "input.txt",
     kInput},
    // Not faults: a symlink to another file is written through, an existing
    // output is replaced, a character device is read as an empty input, and
    // a file that reports a size of 0 is read whole.
    {"OutputSymlinkToOtherFile",
     "printf 'earlier content\\n' >target.txt && ln -s target.txt out",
     {"input.txt", "out"},
     false,
     console("input.txt", "q", kTrace),
     "",
     "target.txt",
     kOutput},
    {"InputDevNull",
     "printf 'earlier content\\n' >output.txt",
     {"/dev/null", "output.txt"},
     false,
     console("/dev/null", ""),
     "",
     "output.txt",
     "\nresult()\n"},
    {"InputFromProcFile",
     "",
     {"/proc/sys/kernel/ostype", "output.txt"},
     false,
     console("/proc/sys/kernel/ostype", "Linux"),
     "reljoin: /proc/sys/kernel/ostype:1: warning: the first line holds no '(', so it is no query "
     "line such as 'q(R,S)': the input holds no '(' at all, so the query names no relation and the "
     "result is empty\n",
     "output.txt",
     "Linux\n\nresult()\n"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FileFault& c, std::ostream* os) { *os << c.name; }

class FileFaultTest : public testing::TestWithParam<FileFault> {};

TEST_P(FileFaultTest, StatusMessagesAndOutputFile) {
  const FileFault& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  if (*c.setup != '\0') dir.shell(c.setup);

  ProgramRun run = runReljoin(c.args, dir, c.unprivileged);

  // A warning alone leaves the status 0.
  const bool onlyWarnings = c.err.empty() || c.err.find(": warning: ") != std::string::npos;
  EXPECT_EQ(run.status, onlyWarnings ? 0 : 2);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  if (*c.checked != '\0') {
    std::string bytes;
    const bool there = fault::exists(dir / c.checked);
    if (c.content) {
      ASSERT_TRUE(there) << c.checked << " is missing";
      ASSERT_TRUE(readFile(dir / c.checked, bytes));
      EXPECT_EQ(bytes, *c.content) << c.checked;
    } else {
      EXPECT_FALSE(there) << c.checked << " was created";
    }
  }
  std::string input;
  EXPECT_TRUE(readFile(dir / "input.txt", input) || c.unprivileged);
  if (!input.empty()) {
    EXPECT_EQ(input, kInput) << "the input was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileFaultTest, testing::ValuesIn(kFileFaults),
                         [](const testing::TestParamInfo<FileFault>& info) {
                           return std::string(info.param.name);
                         });

// A disk that fills up in the middle of the output (a file size limit shows
// it): the run fails instead of reporting success, and leaves no output file
// and nothing else behind. The program itself keeps the limit's signal from
// ending it.
TEST(WriteFailure, OutputCutShortByFileSizeLimit) {
  std::string input = "q(R)\nR(a int)\n";
  std::string rows;
  for (int i = 0; i < 20000; ++i) rows += "row" + std::to_string(100000 + i) + "\n";
  input += rows;
  const std::string complete = "q(R)\nR(a int)" + rows + "\nresult(a int)\n" + rows;
  const size_t limit = 65536;
  ASSERT_GT(complete.size(), limit);
  WorkDir dir;
  writeFile(dir / "input.txt", input);

  RunSetup setup;
  setup.fileSizeLimit = static_cast<long long>(limit);
  ProgramRun run = runProgram(fault::kProgram, {"input.txt", "output.txt"}, dir.path(), setup);

  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\n");
  EXPECT_EQ(run.err, "reljoin: cannot write output file 'output.txt': File too large\n");
  EXPECT_FALSE(fault::exists(dir / "output.txt"));
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir.path() + "' | grep -vx input.txt)\"").c_str()),
            0)
      << "a file was left behind";
}

// Under an address-space limit (`ulimit -v`): an input larger than the
// room left is refused as it is read, with the room it had; an input that
// fits but whose indexes do not runs out of memory. Either way status 2 and
// the output as it was.
TEST(OutOfMemory, UnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot run under an address space limit";
#endif
  std::string indexHeavy = "q(R,S,T)\nR(k int, a char(8))\n";
  for (int i = 0; i < 200000; ++i)
    indexHeavy += std::to_string(i) + ",a" + std::to_string(i) + "\n";
  indexHeavy += "\nS(k int, b char(8))\n";
  for (int i = 0; i < 300000; ++i)
    indexHeavy += std::to_string(i) + ",b" + std::to_string(i) + "\n";
  indexHeavy += "\nT(b char(8), c int)\n";
  for (int i = 0; i < 300000; ++i)
    indexHeavy += "b" + std::to_string(i) + "," + std::to_string(i) + "\n";
  const struct {
    std::string input;
    rlim_t limit;     // of the address space
    const char* err;  // a regular expression
    bool opened;      // the console line that names the input came out
  } cases[] = {
      {"q(R)\nR(a int)\n" + std::string(size_t{64} << 20, 'x') + "\n", 40000000,
       "reljoin: cannot read input file 'input\\.txt': it holds more than the [0-9]+ MiB of "
       "address space that the address-space limit \\(ulimit -v\\) of 38 MiB leaves the run\n",
       false},
      {indexHeavy, 22000000,
       "reljoin: out of memory joining input file 'input\\.txt' into output file "
       "'output\\.txt': it needs more than the [0-9]+ MiB of address space that the "
       "address-space limit \\(ulimit -v\\) of 20 MiB leaves the run\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit));
    WorkDir dir;
    writeFile(dir / "input.txt", c.input);
    writeFile(dir / "output.txt", kOld);
    RunSetup setup;
    setup.limits = {{RLIMIT_AS, c.limit}};
    // The limit is set for one thread and the usual morsels, whatever the
    // suite's run asks of the others: both change what the run takes.
    ProgramRun run = runProgram("/usr/bin/env",
                                {"-u", "RELJOIN_TEST_MORSEL_BYTES", "RELJOIN_THREADS=1",
                                 fault::kProgram, "input.txt", "output.txt"},
                                dir.path(), setup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.rfind("sikerult megnyitni a(z)input.txt fajlt\n", 0) == 0, c.opened)
        << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
  }
}

// Standard output or standard error closed when the program starts: the
// output file must not take over the closed descriptor, or the console lines
// or the warnings would land in it.
struct ClosedStream {
  const char* name;
  const char* redirect;  // shell redirection that closes the stream
  std::string out;
  std::string err;
};

void PrintTo(const ClosedStream& c, std::ostream* os) { *os << c.name; }

const ClosedStream kClosedStreams[] = {
    {"StandardOutput", ">&-", "",
     "reljoin: input.txt:1: warning: no relation named 'X', so the result has no tuples; the "
     "input holds 'R' and 'S'\n"},
    {"StandardError", "2>&-", console("input.txt", "q", kTrace), ""},
};

class ClosedStreamTest : public testing::TestWithParam<ClosedStream> {};

TEST_P(ClosedStreamTest, OutputFileHoldsOnlyItsOwnContent) {
  const ClosedStream& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", "q(R,S,X)\nR(a int)\n12\n\nS(b int)\n34\n\n");

  ProgramRun run = runProgram("/bin/sh",
                              {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect,
                               fault::kProgram, "input.txt", "output.txt"},
                              dir.path());

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, "q(R,S,X)\nR(a int)12\n\nS(b int)34\n\n\nresult(a int,b int)\n");
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStreamTest, testing::ValuesIn(kClosedStreams),
                         [](const testing::TestParamInfo<ClosedStream>& info) {
                           return std::string(info.param.name);
                         });

// A FIFO is read like a file, however its writer cuts the input into pieces.
TEST(InputFifo, IsReadLikeAFile) {
  std::string rows;
  for (int i = 0; i < 30000; ++i) rows += std::to_string(100000 + i) + ",x\n";
  const std::string input = "q(R)\nR(a int, b int)\n" + rows;
  WorkDir dir;
  ASSERT_EQ(mkfifo((dir / "input.fifo").c_str(), 0644), 0);

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open((dir / "input.fifo").c_str(), O_WRONLY);
    for (size_t at = 0; fd >= 0 && at < input.size();) {
      ssize_t done = write(fd, input.data() + at, std::min<size_t>(input.size() - at, 1000));
      if (done <= 0) _exit(1);
      at += static_cast<size_t>(done);
    }
    _exit(fd < 0 ? 1 : 0);
  }
  ProgramRun run = runReljoin({"input.fifo", "output.txt"}, dir);
  // A writer that nobody read from would wait for ever.
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console("input.fifo", "q"));
  EXPECT_EQ(run.err, "");
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_TRUE(sameBytes("q(R)\nR(a int, b int)" + rows + "\nresult(a int,b int)\n" + rows, output));
}

// A path longer than the system takes in one piece (PATH_MAX) still names
// one file: input and output the same, by the same or another spelling, is
// refused and the file kept.
TEST(SameFile, IsSeenOnPathsLongerThanPathMax) {
  WorkDir dir;
  // Two halves of 12 folders each, and the links a -> the first half and
  // a/b -> the second, so that a/b/input.txt is a short name of the file.
  const std::string folder(200, 'd');
  std::string half;
  std::string make;
  for (int i = 0; i < 12; ++i) {
    half += (half.empty() ? "" : "/") + folder;
    make += "mkdir " + folder + " && cd " + folder + " && ";
  }
  dir.shell("(" + make + "true) && ln -s " + half + " a && cd a && (" + make + "true) && ln -s " +
            half + " b");
  const std::string path = half + "/" + half + "/input.txt";
  ASSERT_GT(path.size(), 4096u);
  writeFile(dir / "a/b/input.txt", kInput);

  for (const std::string& output :
       {path, half + "/./" + half + "/input.txt", std::string("a/b/input.txt")}) {
    ProgramRun run = runReljoin({path, output}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "reljoin: input file '" + path + "' and output file '" + output +
                           "' are the same file; nothing written\n");
    std::string content;
    ASSERT_TRUE(readFile(dir / "a/b/input.txt", content));
    EXPECT_EQ(content, kInput);
  }
}

}  // namespace
