// --from-csv FILEs that name one pipe or device by two names: refused with
// status 1 before any file is opened, since the second read would find the
// bytes gone to the first, or, for a FIFO, wait for ever to open it. A
// regular file named twice is read twice.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

const std::string kPeople = "id,name\n1,Ann\n2,Bob\n";

std::string refusal(const std::string& first, const std::string& second) {
  return "reljoin: FILEs '" + first + "' and '" + second +
         "' name one pipe or device, which can be only one of the FILEs\n"
         "reljoin: usage: reljoin --from-csv [--delimiter C] FILE... OUTPUT (reljoin --help for "
         "more)\n";
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A refused run: status 1, the refusal `err`, nothing on standard output and
// no output file in `dir`.
void expectRefused(const ProgramRun& run, const std::string& err, const WorkDir& dir) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, err);
  EXPECT_FALSE(exists(dir / "out.csv"));
}

// Runs reljoin in `dir`, killed after 10 seconds: a run that waits for a
// FIFO's writer fails its test rather than stall the suite.
ProgramRun runBounded(const std::vector<std::string>& args, const WorkDir& dir,
                      const std::string& stdinFile = "") {
  RunSetup setup;
  setup.stdinFile = stdinFile;
  setup.killAfterMs = 10000;
  return runProgram(fault::kProgram, args, dir.path(), setup);
}

// One FIFO with no writer, by the same name twice and by a second name.
TEST(SameStream, AFifoNamedTwiceIsRefusedWithoutAWait) {
  WorkDir dir;
  if (mkfifo((dir / "f").c_str(), 0644) != 0) GTEST_SKIP() << "mkfifo fails here";
  dir.shell("ln -s f g && printf 'id,city\\n1,Pecs\\n' > cities.csv");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--from-csv", "f", "f", "out.csv"}, refusal("f", "f")},
      {{"--from-csv", "f", "cities.csv", "./f", "-"}, refusal("f", "./f")},
      {{"--from-csv", "cities.csv", "g", "f", "out.csv"}, refusal("g", "f")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const ProgramRun run = runBounded(c.args, dir);
    expectRefused(run, c.err, dir);
  }
}

// Standard input a pipe, named as - and as /dev/stdin: the second would
// read it empty, as a file with no header.
TEST(SameStream, StandardInputByTwoNamesIsRefused) {
  WorkDir dir;
  if (mkfifo((dir / "in").c_str(), 0644) != 0) GTEST_SKIP() << "mkfifo fails here";
  if (!exists("/dev/stdin")) GTEST_SKIP() << "no /dev/stdin here";
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    signal(SIGPIPE, SIG_IGN);
    const int fd = open((dir / "in").c_str(), O_WRONLY);
    const bool written = fd >= 0 && write(fd, kPeople.data(), kPeople.size()) ==
                                        static_cast<ssize_t>(kPeople.size());
    _exit(written ? 0 : 1);
  }
  const ProgramRun run = runBounded({"--from-csv", "-", "/dev/stdin", "out.csv"}, dir, dir / "in");
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  expectRefused(run, refusal("-", "/dev/stdin"), dir);
}

// A character device is one stream too: /dev/null as standard input and by
// its name.
TEST(SameStream, ADeviceByTwoNamesIsRefused) {
  WorkDir dir;
  if (!exists("/dev/null")) GTEST_SKIP() << "no /dev/null here";
  const ProgramRun run = runBounded({"--from-csv", "/dev/null", "-", "out.csv"}, dir, "/dev/null");
  expectRefused(run, refusal("/dev/null", "-"), dir);
}

// A regular file, by one name or two, is read once for each time it is
// named, as is a FIFO named once beside it.
TEST(SameStream, ARegularFileNamedTwiceIsReadTwice) {
  WorkDir dir;
  dir.shell(
      "printf 'id,name\\n1,Ann\\n2,Bob\\n' > people.csv && ln -s people.csv p.csv && "
      "printf 'id,city\\n1,Pecs\\n' > cities.csv");
  const ProgramRun run =
      runBounded({"--from-csv", "people.csv", "./p.csv", "cities.csv", "people.csv", "-"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "id,name,city\n1,Ann,Pecs\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
