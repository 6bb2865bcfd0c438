// A signal says what the output file holds: one that ends the run before the
// output took the old one's place gives 128 + N, the old output intact; one
// that comes after gives status 3 and a line that says the output is
// complete, never the status that says it is as it was.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

const char kInput[] = "q(R)\nR(a int)\n12\n";
const char kOld[] = "earlier content\n";
const char kTranscript[] = "q(R)\nR(a int)12\n\nresult(a int)\n12\n";
// The console up to the closing text, which comes after the output is in
// place.
const char kConsoleBefore[] = "sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\n";
const std::string kClosingText = " V:GE% ";

std::string completeLine(const std::string& output, int signal) {
  return "reljoin: output file '" + output + "' is complete; the run was stopped by signal " +
         std::to_string(signal) + "\n";
}

ProgramRun runToGate(const WorkDir& dir, const char* gate, int signal,
                     const std::vector<std::string>& args = {"input.txt", "output.txt"}) {
  EXPECT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
  std::vector<std::string> all = {std::string(gate) + "=gate", fault::kProgram};
  all.insert(all.end(), args.begin(), args.end());
  RunSetup setup;
  setup.signalAtGate = "gate";
  setup.signal = signal;
  return runProgram("/usr/bin/env", all, dir.path(), setup);
}

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1};

TEST(SignalOnceOutputIsInPlace, EndsWithStatusThreeAndSaysTheOutputIsComplete) {
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(signal);
    WorkDir dir;
    writeFile(dir / "input.txt", kInput);
    writeFile(dir / "output.txt", kOld);
    const ProgramRun run = runToGate(dir, "RELJOIN_TEST_COMMIT_GATE", signal);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, kConsoleBefore);
    EXPECT_EQ(run.err, completeLine("output.txt", signal));
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kTranscript);
  }
}

// The files of `folder` whose names start with the new file's prefix.
std::vector<std::string> hiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name).rfind(".reljoin-", 0) == 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// Where the new file took the output's name by an exchange, the old file
// stays under the new one's hidden name until it is removed, which takes a
// while for a large file. A signal meanwhile says that the output is
// complete, and the old file goes all the same.
TEST(SignalOnceOutputIsInPlace, WhileTheOldFileIsBeingRemoved) {
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  writeFile(dir / "output.txt", kOld);
  writeFile(dir / "other.txt", "");
  if (syscall(SYS_renameat2, AT_FDCWD, (dir / "output.txt").c_str(), AT_FDCWD,
              (dir / "other.txt").c_str(), 2 /* RENAME_EXCHANGE */) != 0) {
    GTEST_SKIP() << "this file system cannot exchange two names, and renames in one step";
  }
  ASSERT_EQ(rename((dir / "other.txt").c_str(), (dir / "output.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
  std::vector<std::string> atGate;
  std::string oldAtGate;
  RunSetup setup;
  setup.signalAtGate = "gate";
  setup.signal = SIGTERM;
  setup.atGate = [&] {
    atGate = hiddenNames(dir.path());
    if (atGate.size() == 1) readFile(dir / atGate[0], oldAtGate);
  };
  const ProgramRun run = runProgram(
      "/usr/bin/env", {"RELJOIN_TEST_COMMIT_GATE=gate", fault::kProgram, "input.txt", "output.txt"},
      dir.path(), setup);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, completeLine("output.txt", SIGTERM));
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, kTranscript);
  EXPECT_TRUE(hiddenNames(dir.path()).empty()) << "the old file was left beside the output";
  EXPECT_EQ(atGate.size(), 1u) << "the old file was removed before the output said it was in place";
  EXPECT_EQ(oldAtGate, kOld);
}

TEST(SignalOnceOutputIsInPlace, OnStandardOutputToo) {
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  const ProgramRun run =
      runToGate(dir, "RELJOIN_TEST_COMMIT_GATE", SIGTERM, {"--result", "input.txt", "-"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "result(a int)\n12\n");
  EXPECT_EQ(run.err, completeLine("-", SIGTERM));
}

// A closed pipe once the output is complete is a failed write of the
// console (status 2, as the tables say), so the signal itself is ignored.
TEST(SignalOnceOutputIsInPlace, BrokenPipeIsIgnored) {
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  writeFile(dir / "output.txt", kOld);
  const ProgramRun run = runToGate(dir, "RELJOIN_TEST_COMMIT_GATE", SIGPIPE);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kConsoleBefore + kClosingText);
  EXPECT_EQ(run.err, "");
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, kTranscript);
}

TEST(SignalBeforeOutputIsInPlace, EndsByTheSignalWithTheOldOutputIntact) {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  signals.push_back(SIGPIPE);
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    WorkDir dir;
    writeFile(dir / "input.txt", kInput);
    writeFile(dir / "output.txt", kOld);
    const ProgramRun run = runToGate(dir, "RELJOIN_TEST_END_GATE", signal);
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_EQ(run.out, kConsoleBefore);
    EXPECT_EQ(run.err, "");
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
  }
}

// Standard error is a pipe that is full: the line that would follow the
// output (the result's offset) waits for a reader who never comes. A signal
// then still ends the run at once, with the status that says the output is
// complete, and without a line of its own, which would wait as well.
TEST(SignalOnceOutputIsInPlace, WhileStandardErrorIsFull) {
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  writeFile(dir / "output.txt", kOld);
  ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const int flags = fcntl(err[1], F_GETFL);
  ASSERT_EQ(fcntl(err[1], F_SETFL, flags | O_NONBLOCK), 0);
  size_t filled = 0;
  const std::string block(4096, 'x');
  for (;;) {
    const ssize_t done = write(err[1], block.data(), block.size());
    if (done <= 0) break;
    filled += static_cast<size_t>(done);
  }
  ASSERT_EQ(fcntl(err[1], F_SETFL, flags), 0);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0 || dup2(err[1], 2) < 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
    setenv("RELJOIN_TEST_COMMIT_GATE", "gate", 1);
    setenv("RELJOIN_RESULT_OFFSET", "1", 1);
    execl(fault::kProgram.c_str(), fault::kProgram.c_str(), "input.txt", "output.txt", nullptr);
    _exit(127);
  }
  close(err[1]);
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (ended < 0) kill(pid, SIGKILL);
  ASSERT_GE(ended, 0) << "no pidfd to bound the wait with";
  // The gate: the output is in place once the program's byte comes; the
  // answer lets the program go on to the offset's line, which waits.
  // (Opened for writing only once the byte is read, which the program's own
  // read would take otherwise.)
  const int gate = open((dir / "gate").c_str(), O_RDONLY | O_NONBLOCK);
  pollfd reached[2] = {{gate, POLLIN, 0}, {ended, POLLIN, 0}};
  char byte = 0;
  const bool gotByte = poll(reached, 2, 60000) > 0 && (reached[0].revents & POLLIN) != 0 &&
                       read(gate, &byte, 1) == 1;
  const int answer = gotByte ? open((dir / "gate").c_str(), O_RDWR) : -1;
  const bool atGate = answer >= 0 && write(answer, &byte, 1) == 1;
  EXPECT_TRUE(atGate) << "the run never reached the gate";
  // Wherever the program is by now, past the gate or waiting in its write,
  // the signal comes once the output is in place.
  kill(pid, atGate ? SIGTERM : SIGKILL);
  // A handler that waited for room on standard error would never end.
  pollfd done = {ended, POLLIN, 0};
  const int ready = poll(&done, 1, 60000);
  if (ready != 1) kill(pid, SIGKILL);
  EXPECT_EQ(ready, 1) << "the run did not end on SIGTERM within a minute";
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  close(ended);
  close(gate);
  if (answer >= 0) close(answer);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3) << raw;
  std::string said;
  char buf[65536];
  for (ssize_t got; (got = read(err[0], buf, sizeof buf)) > 0;) {
    said.append(buf, static_cast<size_t>(got));
  }
  close(err[0]);
  EXPECT_EQ(said, std::string(filled, 'x')) << "a line was written into the full pipe";
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_EQ(output, kTranscript);
}

}  // namespace
