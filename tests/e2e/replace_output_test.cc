// A run that fails, or that a signal ends, leaves an existing output file
// byte for byte as it was and no new file in its folder; a run that succeeds
// replaces the output as a whole, or writes it in place where replacing it
// would change what the name stands for. Each case is a real run of the
// program, and each states every file in the work folder afterwards.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::console;
using fault::WorkDir;

const std::string kSmallInput = "q(R,S)\nR(a int)\n12\n\nS(b int)\n34\n\n";
const std::string kSmallTrace = "a int b int\n";
const std::string kSmallOutput =
    "q(R,S)\nR(a int)12\n\nS(b int)34\n\n\nresult(a int,b int)\n12,34\n";
const std::string kOld = "earlier content\n";

// About 3 MB of input whose run writes 1.5 MB of trace lines: more than a
// pipe holds, so a run whose standard output is not read cannot finish, and
// more than the output stream buffers, so the output file is being written.
constexpr int kWidth = 300;
constexpr int kRows = 3000;

std::string largeInput() {
  std::string row;
  for (int i = 0; i < kWidth; ++i) row += (i ? "," : "") + std::to_string(i);
  row += "\n";
  std::string input = "q(R,S)\n";
  for (const char* name : {"R", "S"}) {
    input += std::string(name) + "(";
    for (int i = 0; i < kWidth; ++i) {
      input += std::string(i ? ", " : "") + (*name == 'R' ? "a" : "b") + std::to_string(i) + " int";
    }
    input += ")\n";
    for (int r = 0; r < (*name == 'R' ? kRows : 1); ++r) input += row;
    input += "\n";
  }
  return input;
}

std::string largeTrace() {
  std::string trace;
  for (int a = 0; a < kWidth; ++a) {
    for (int b = 0; b < kWidth; ++b) {
      trace += "a" + std::to_string(a) + " int b" + std::to_string(b) + " int\n";
    }
  }
  return trace;
}

// Everything in `dir` and below, hidden names too, without following
// links; folders end with "/". Sorted.
void listTree(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (lstat((dir + "/" + name).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      out.push_back(prefix + name + "/");
      listTree(dir + "/" + name, prefix + name + "/", out);
    } else {
      out.push_back(prefix + name);
    }
  }
  closedir(folder);
}

std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> out;
  listTree(dir, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

RunSetup signalMidRun(int signal) {
  RunSetup setup;
  setup.signalAfter = "Hello World\n";
  setup.signal = signal;
  return setup;
}

RunSetup fileSizeLimit(long long bytes) {
  RunSetup setup;
  setup.fileSizeLimit = bytes;
  return setup;
}

RunSetup unprivileged() {
  RunSetup setup;
  setup.unprivileged = true;
  return setup;
}

RunSetup standardOutput(const char* file, bool brokenPipe, bool ignoreSigpipe) {
  RunSetup setup;
  setup.stdoutFile = file;
  setup.brokenPipe = brokenPipe;
  setup.ignoreSigpipe = ignoreSigpipe;
  return setup;
}

const std::string kOldOutput = "printf 'earlier content\\n' >output.txt";
const std::vector<std::string> kDefaultArgs = {"input.txt", "output.txt"};

struct ReplaceCase {
  std::string name;
  std::string setup;   // shell commands run in the work folder first
  bool large = false;  // the large input instead of the small one
  std::vector<std::string> args = kDefaultArgs;
  RunSetup run;
  std::string fifo;  // a FIFO whose bytes a reader copies to received.txt
  int status = 0;
  std::optional<std::string> out;  // nullopt: not compared
  std::string err;
  std::vector<std::string> tree;  // the work folder afterwards
  std::vector<std::pair<std::string, std::string>> contents;
  std::string link;   // a name that must still be a symbolic link
  unsigned mode = 0;  // permission bits of the first of `contents` (0: not checked)
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

// A case by the parts it names; every other part keeps ReplaceCase's
// default: no setup commands, the small input, kDefaultArgs, a plain run
// that exits with 0, standard output not compared, nothing on standard
// error, no file whose contents are checked, and no FIFO, link or
// permission bits.
class Case {
 public:
  explicit Case(const char* name) { c_.name = name; }
  Case& setup(const std::string& commands) {
    c_.setup = commands;
    return *this;
  }
  Case& largeInput() {
    c_.large = true;
    return *this;
  }
  Case& args(std::vector<std::string> args) {
    c_.args = std::move(args);
    return *this;
  }
  Case& run(RunSetup run) {
    c_.run = std::move(run);
    return *this;
  }
  Case& fifo(const char* fifo) {
    c_.fifo = fifo;
    return *this;
  }
  Case& status(int status) {
    c_.status = status;
    return *this;
  }
  Case& out(std::string out) {
    c_.out = std::move(out);
    return *this;
  }
  Case& err(std::string err) {
    c_.err = std::move(err);
    return *this;
  }
  Case& tree(std::vector<std::string> tree) {
    c_.tree = std::move(tree);
    return *this;
  }
  Case& contents(std::vector<std::pair<std::string, std::string>> contents) {
    c_.contents = std::move(contents);
    return *this;
  }
  // The work folder afterwards holds the input and the earlier output,
  // byte for byte as it was.
  Case& earlierOutputKept() {
    c_.tree = {"input.txt", "output.txt"};
    c_.contents = {{"output.txt", kOld}};
    return *this;
  }
  Case& link(const char* link) {
    c_.link = link;
    return *this;
  }
  Case& mode(unsigned mode) {
    c_.mode = mode;
    return *this;
  }
  operator ReplaceCase() const { return c_; }

 private:
  ReplaceCase c_;
};

const ReplaceCase kCases[] = {
    // Failures: the earlier output stays, and nothing else is left. (The
    // limit stops the output file, not the captured standard output.)
    Case("FileSizeLimitWithExistingOutput")
        .setup(kOldOutput)
        .largeInput()
        .run(fileSizeLimit(2 << 20))
        .status(2)
        .out("sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\n" + largeTrace())
        .err("reljoin: cannot write output file 'output.txt': File too large\n")
        .earlierOutputKept(),
    Case("DevFullAsOutput")
        .args({"input.txt", "/dev/full"})
        .status(2)
        .out("sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\n" + kSmallTrace)
        .err("reljoin: cannot write output file '/dev/full': No space left on device\n")
        .tree({"input.txt"}),
    Case("SigtermMidRun")
        .setup(kOldOutput)
        .largeInput()
        .run(signalMidRun(SIGTERM))
        .status(128 + SIGTERM)
        .earlierOutputKept(),
    Case("SigintMidRun")
        .setup(kOldOutput)
        .largeInput()
        .run(signalMidRun(SIGINT))
        .status(128 + SIGINT)
        .earlierOutputKept(),
    Case("SighupMidRun")
        .setup(kOldOutput)
        .largeInput()
        .run(signalMidRun(SIGHUP))
        .status(128 + SIGHUP)
        .earlierOutputKept(),
    Case("SigintMidRunNoEarlierOutput")
        .largeInput()
        .run(signalMidRun(SIGINT))
        .status(128 + SIGINT)
        .tree({"input.txt"}),
    // A closed pipe on standard output ends the run by SIGPIPE, as for any
    // tool, unless the caller ignores it.
    Case("StandardOutputBrokenPipe")
        .setup(kOldOutput)
        .run(standardOutput("", true, false))
        .status(128 + SIGPIPE)
        .earlierOutputKept(),
    // Standard output fails: the output file is complete all the same.
    Case("StandardOutputBrokenPipeIgnored")
        .setup(kOldOutput)
        .run(standardOutput("", true, true))
        .status(2)
        .err("reljoin: cannot write standard output: Broken pipe\n")
        .tree({"input.txt", "output.txt"})
        .contents({{"output.txt", kSmallOutput}}),
    Case("StandardOutputDevFull")
        .run(standardOutput("/dev/full", false, false))
        .status(2)
        .err("reljoin: cannot write standard output: No space left on device\n")
        .tree({"input.txt", "output.txt"})
        .contents({{"output.txt", kSmallOutput}}),
    // Successes.
    Case("ExistingOutputKeepsItsPermissionBits")
        .setup("printf 'earlier content\\n' >output.txt && chmod 604 output.txt")
        .out(console("input.txt", "q", kSmallTrace))
        .tree({"input.txt", "output.txt"})
        .contents({{"output.txt", kSmallOutput}})
        .mode(0604),
    Case("OutputThroughSymbolicLink")
        .setup("printf 'earlier content\\n' >target.txt && ln -s target.txt out")
        .args({"input.txt", "out"})
        .out(console("input.txt", "q", kSmallTrace))
        .tree({"input.txt", "out", "target.txt"})
        .contents({{"target.txt", kSmallOutput}})
        .link("out"),
    Case("WritableOutputInReadOnlyFolder")
        .setup(
            "mkdir ro && printf 'earlier content\\n' >ro/output.txt && chmod 666 ro/output.txt && "
            "chmod 555 ro")
        .args({"input.txt", "ro/output.txt"})
        .run(unprivileged())
        .out(console("input.txt", "q", kSmallTrace))
        .tree({"input.txt", "ro/", "ro/output.txt"})
        .contents({{"ro/output.txt", kSmallOutput}})
        .mode(0666),
    Case("OutputWithTwoHardLinks")
        .setup("printf 'earlier content\\n' >output.txt && ln output.txt other.txt")
        .out(console("input.txt", "q", kSmallTrace))
        .tree({"input.txt", "other.txt", "output.txt"})
        .contents({{"output.txt", kSmallOutput}, {"other.txt", kSmallOutput}}),
    Case("FifoOutput")
        .setup("mkfifo out.fifo")
        .args({"input.txt", "out.fifo"})
        .fifo("out.fifo")
        .out(console("input.txt", "q", kSmallTrace))
        .tree({"input.txt", "out.fifo", "received.txt"})
        .contents({{"received.txt", kSmallOutput}}),
};

// Copies what comes through `fifo` into `file`, in a process of its own.
pid_t startFifoReader(const std::string& fifo, const std::string& file) {
  const pid_t reader = fork();
  if (reader == 0) {
    const int in = open(fifo.c_str(), O_RDONLY);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(1);
    char buf[4096];
    ssize_t got;
    while ((got = read(in, buf, sizeof buf)) > 0) {
      if (write(out, buf, static_cast<size_t>(got)) != got) _exit(1);
    }
    _exit(got == 0 ? 0 : 1);
  }
  return reader;
}

class ReplaceOutputTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceOutputTest, OutputFileAndFolderAfterTheRun) {
  const ReplaceCase& c = GetParam();
  WorkDir dir;
  const std::string input = c.large ? largeInput() : kSmallInput;
  writeFile(dir / "input.txt", input);
  if (!c.setup.empty()) dir.shell(c.setup);
  pid_t reader = -1;
  if (!c.fifo.empty()) reader = startFifoReader(dir / c.fifo, dir / "received.txt");

  ProgramRun run = runProgram(fault::kProgram, c.args, dir.path(), c.run);

  if (reader > 0) {
    // A reader still waiting for a writer gets its end of input here.
    const int unblock = open((dir / c.fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    int raw = 0;
    ASSERT_EQ(waitpid(reader, &raw, 0), reader);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the FIFO's reader failed";
  }
  EXPECT_EQ(run.status, c.status);
  if (c.out) {
    EXPECT_TRUE(fault::sameBytes(*c.out, run.out));
  } else if (c.run.stdoutFile.empty() && !c.run.brokenPipe) {
    // Whatever the run got to, it began with the console's first lines.
    EXPECT_EQ(run.out.rfind("sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\n", 0), 0u)
        << run.out.substr(0, 200);
  }
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(tree(dir.path()), c.tree);
  for (const auto& [name, bytes] : c.contents) {
    std::string actual;
    EXPECT_TRUE(readFile(dir / name, actual)) << name << " cannot be read";
    EXPECT_TRUE(fault::sameBytes(bytes, actual)) << name;
  }
  if (!c.link.empty()) {
    struct stat info;
    ASSERT_EQ(lstat((dir / c.link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.link << " is no longer a symbolic link";
  }
  if (c.mode != 0) {
    struct stat info;
    ASSERT_EQ(stat((dir / c.contents.front().first).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
  std::string after;
  ASSERT_TRUE(readFile(dir / "input.txt", after));
  EXPECT_TRUE(after == input) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplaceOutputTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReplaceCase>& info) {
                           return info.param.name;
                         });

// A symbolic link that another user planted in a shared sticky folder, as
// /tmp is, is not followed: the file it points to keeps its bytes, and
// nothing is left in the folder. A link of the user's own still is.
TEST(ReplaceOutput, PlantedLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
  WorkDir dir;
  writeFile(dir / "input.txt", kSmallInput);
  dir.shell(
      "mkdir shared && chmod 1777 shared && printf 'earlier content\\n' >victim.txt && "
      "ln -s ../victim.txt shared/out && chown -h nobody shared/out && "
      "ln -s ../victim.txt shared/mine");

  ProgramRun planted = runProgram(fault::kProgram, {"input.txt", "shared/out"}, dir.path());
  EXPECT_EQ(planted.status, 2);
  EXPECT_EQ(planted.out, "");
  EXPECT_EQ(planted.err, "reljoin: cannot open output file 'shared/out': Permission denied\n");
  std::string victim;
  ASSERT_TRUE(readFile(dir / "victim.txt", victim));
  EXPECT_EQ(victim, "earlier content\n");
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"input.txt", "shared/", "shared/mine",
                                                        "shared/out", "victim.txt"}));

  ProgramRun own = runProgram(fault::kProgram, {"input.txt", "shared/mine"}, dir.path());
  EXPECT_EQ(own.status, 0);
  ASSERT_TRUE(readFile(dir / "victim.txt", victim));
  EXPECT_TRUE(fault::sameBytes(kSmallOutput, victim));
}

}  // namespace
