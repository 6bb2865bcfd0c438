// The output file: replaced by a complete new file, or written in place;
// never a trace of an unfinished new file. Each test runs twice: with
// unnamed new files, and with hidden names as on file systems without them.

#include "platform/output_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/internal/signal_cleanup.h"
#include "platform/signals.h"

namespace {

// A missing file reads as an empty string, just like an empty one. Where the difference matters, a
// test has to check names() as well.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool writeTo(OutputFile& file, const std::string& bytes) {
  return file.append(bytes.data(), bytes.size()).ok();
}

// Uses lstat, so a symbolic link is described itself and not its target; the S_ISLNK checks rely
// on that.
struct stat statOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The parameter goes to each OutputFile's constructor: true for unnamed new files, false for
// hidden names. Each test gets an empty folder of its own, so names() can be compared with an
// exact list and any leftover shows up.
class OutputFileTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/reljoin-output-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Every name in the folder, hidden ones too, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR* folder = opendir(dir_.c_str());
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(folder);
    std::sort(out.begin(), out.end());
    return out;
  }

  bool unnamed() const { return GetParam(); }

  std::string dir_;
};

using Names = std::vector<std::string>;

TEST_P(OutputFileTest, NewOutputAppearsOnlyWhenFinished) {
  // The mask belongs to the whole process, so it is put back right after open(). The mode checked
  // at the end, 0666 without 027 = 0640, must therefore come from the mask in force at open(), not
  // at commit().
  const mode_t mask = umask(027);
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  umask(mask);
  EXPECT_TRUE(file.replaces());
  EXPECT_FALSE(file.replacesExisting()) << "nothing to rename over";
  // An unnamed file has no entry in the folder before commit(), while the other kind already shows
  // its hidden name.
  EXPECT_EQ(names().size(), unnamed() ? 0u : 1u);
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  EXPECT_FALSE(std::ifstream(path("out.txt")).good()) << "visible before commit()";

  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(names(), Names({"out.txt"}));
  EXPECT_EQ(readAll(path("out.txt")), "new bytes\n");
  EXPECT_EQ(statOf(path("out.txt")).st_mode & 07777, 0640u);
}

TEST_P(OutputFileTest, ExistingOutputKeepsItsBytesUntilFinishedThenItsMode) {
  writeAll(path("out.txt"), "old bytes\n");
  ASSERT_EQ(chmod(path("out.txt").c_str(), 0604), 0);
  // A rename puts another inode under the name, while writing in place keeps the old one.
  // Comparing the numbers after commit() tells the two apart.
  const ino_t oldInode = statOf(path("out.txt")).st_ino;

  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  EXPECT_TRUE(file.replacesExisting());
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  EXPECT_EQ(readAll(path("out.txt")), "old bytes\n");

  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(names(), Names({"out.txt"}));
  EXPECT_EQ(readAll(path("out.txt")), "new bytes\n");
  EXPECT_NE(statOf(path("out.txt")).st_ino, oldInode) << "written in place";
  // The mode is taken over from the old file. 0604 is an unlikely result of a umask: the common
  // 022 would give 0644.
  EXPECT_EQ(statOf(path("out.txt")).st_mode & 07777, 0604u);
}

// The names are exchanged, then the old file removed; where the old file
// went meanwhile, the new one is renamed into its place all the same.
TEST_P(OutputFileTest, OldOutputRemovedBeforeCommitStillGetsTheNewOne) {
  writeAll(path("out.txt"), "old bytes\n");
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  ASSERT_EQ(unlink(path("out.txt").c_str()), 0);
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(names(), Names({"out.txt"}));
  EXPECT_EQ(readAll(path("out.txt")), "new bytes\n");
}

// A reader that opened the old output keeps reading its old bytes.
TEST_P(OutputFileTest, OldOutputStaysWholeForItsReaders) {
  writeAll(path("out.txt"), "old bytes\n");
  std::ifstream reader(path("out.txt"), std::ios::binary);
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  ASSERT_TRUE(file.commit().ok());
  const std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "old bytes\n");
  EXPECT_EQ(readAll(path("out.txt")), "new bytes\n");
  EXPECT_EQ(names(), Names({"out.txt"}));
}

TEST_P(OutputFileTest, UnfinishedNewFileLeavesNoTrace) {
  writeAll(path("out.txt"), "old bytes\n");
  {
    // The inner block makes the destructor run without a commit() before the folder is checked.
    OutputFile file(unnamed());
    ASSERT_TRUE(file.open(path("out.txt")).ok());
    ASSERT_TRUE(writeTo(file, "half of the new"));
  }
  EXPECT_EQ(names(), Names({"out.txt"}));
  EXPECT_EQ(readAll(path("out.txt")), "old bytes\n");
}

TEST_P(OutputFileTest, SignalCleanupRemovesTheNewFile) {
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  ASSERT_TRUE(writeTo(file, "half"));
  // Takes no argument, so it has to know the new file from what open() left in shared state. The
  // object is still alive here, and its destructor runs later on a file that is already gone. An
  // unnamed file leaves the folder empty from the start, so the removal itself shows in the
  // hidden-name run.
  removeUnfinishedOutput();
  EXPECT_EQ(names(), Names());
}

TEST_P(OutputFileTest, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  writeAll(path("target.txt"), "old bytes\n");
  ASSERT_EQ(symlink("target.txt", path("link").c_str()), 0);
  // Two links in a row: link2 leads to link, which leads to target.txt. A rename onto the given
  // path would turn link2 into a plain file and leave the target old, so the whole chain must be
  // resolved first.
  ASSERT_EQ(symlink("link", path("link2").c_str()), 0);

  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("link2")).ok());
  EXPECT_TRUE(file.replaces());
  EXPECT_TRUE(file.replacesExisting());
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  ASSERT_TRUE(file.commit().ok());

  EXPECT_EQ(names(), Names({"link", "link2", "target.txt"}));
  EXPECT_TRUE(S_ISLNK(statOf(path("link")).st_mode));
  EXPECT_TRUE(S_ISLNK(statOf(path("link2")).st_mode));
  EXPECT_EQ(readAll(path("target.txt")), "new bytes\n");
}

// The link's text is relative and must be resolved from the link's own folder, not from the
// working directory; otherwise target.txt would appear elsewhere.
TEST_P(OutputFileTest, DanglingSymbolicLinkGetsItsTarget) {
  ASSERT_EQ(symlink("target.txt", path("link").c_str()), 0);
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("link")).ok());
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(names(), Names({"link", "target.txt"}));
  EXPECT_TRUE(S_ISLNK(statOf(path("link")).st_mode));
  EXPECT_EQ(readAll(path("target.txt")), "new bytes\n");
}

// A rename over out.txt would leave other.txt with the old bytes and break the pair. Such a file
// is written in place, at the price that its old content is already gone after open().
TEST_P(OutputFileTest, HardLinkedOutputIsWrittenInPlace) {
  writeAll(path("out.txt"), "old bytes\n");
  ASSERT_EQ(link(path("out.txt").c_str(), path("other.txt").c_str()), 0);
  OutputFile file(unnamed());
  ASSERT_TRUE(file.open(path("out.txt")).ok());
  EXPECT_FALSE(file.replaces());
  EXPECT_FALSE(file.replacesExisting());
  EXPECT_EQ(readAll(path("other.txt")), "") << "emptied at open, as before";
  ASSERT_TRUE(writeTo(file, "new bytes\n"));
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(names(), Names({"other.txt", "out.txt"}));
  EXPECT_EQ(readAll(path("other.txt")), "new bytes\n");
}

// The status code is the errno of the failed open. The last check shows that a failed open()
// leaves no hidden file behind, even while the objects still exist.
TEST_P(OutputFileTest, OpenErrorsAreThoseOfAPlainOpen) {
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  OutputFile intoFolder(unnamed());
  EXPECT_EQ(intoFolder.open(path("folder")).code(), EISDIR);
  OutputFile missingFolder(unnamed());
  EXPECT_EQ(missingFolder.open(path("missing/out.txt")).code(), ENOENT);
  OutputFile empty(unnamed());
  EXPECT_EQ(empty.open("").code(), ENOENT);
  EXPECT_EQ(names(), Names({"folder"}));
}

// A signal that ends the process mid-write: the old output stays, and no
// new file is left, named or not.
TEST_P(OutputFileTest, TerminationSignalLeavesOldOutputAndNoNewFile) {
  writeAll(path("out.txt"), "old bytes\n");
  // The signal ends the process that gets it, so a child takes it and the parent inspects what is
  // left.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installSignalHandling();
    OutputFile file(unnamed());
    if (!file.open(path("out.txt")).ok() || !writeTo(file, "half")) _exit(1);
    // Death by a signal runs no destructors, so the handler alone can remove a new file that has a
    // hidden name. Exit status 1 means that the setup failed, 2 that the child outlived the
    // signal.
    raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The handler must still let the signal end the process. A handler that cleaned up and then
  // called exit would fail here.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(names(), Names({"out.txt"}));
  EXPECT_EQ(readAll(path("out.txt")), "old bytes\n");
}

// A sanitizer build handles faults itself, after the program's handler.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a preprocessor that lacks __has_feature could
// not parse it in one condition with the defined() check.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Every signal that ends the process and that a handler can see removes
// the new file first, whether it was sent by another process or raised by
// a fault of the program itself; the process still ends by that signal (or,
// under a sanitizer, with the sanitizer's report of a fault signal).
TEST_P(OutputFileTest, EveryCatchableEndingSignalLeavesNoNewFile) {
  // SIGSEGV is in the table twice, once sent with kill() and once caused by a real bad store, so
  // both ways of reaching the handler are covered.
  enum How { kSent, kAbort, kBadAddress };
  // The child's own ways to end, told apart from a sanitizer's.
  constexpr int kCannotOpen = 70;
  constexpr int kLivedOn = 71;
  const struct {
    int signal;
    How how;
  } cases[] = {
      {SIGPROF, kSent},  {SIGIO, kSent},         {SIGPWR, kSent},  {SIGSTKFLT, kSent},
      {SIGSYS, kSent},   {SIGTRAP, kSent},       {SIGBUS, kSent},  {SIGSEGV, kSent},
      {SIGRTMIN, kSent}, {SIGRTMAX, kSent},      {SIGALRM, kSent}, {SIGUSR1, kSent},
      {SIGABRT, kAbort}, {SIGSEGV, kBadAddress},
  };
  for (const auto& c : cases) {
    writeAll(path("out.txt"), "old bytes\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Several of these signals dump core by default; a limit of zero keeps the child from
      // writing such files.
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      installSignalHandling();
      OutputFile file(unnamed());
      if (!file.open(path("out.txt")).ok() || !writeTo(file, "half")) _exit(kCannotOpen);
      if (c.how == kSent) kill(getpid(), c.signal);
      if (c.how == kAbort) std::abort();
      if (c.how == kBadAddress) {
        // An address the compiler cannot see is bad, so the store is made.
        volatile std::uintptr_t address = 8;
        *reinterpret_cast<volatile int*>(address) = 1;
      }
      // Reached when the signal did not end the child. _exit() skips the destructor, which would
      // otherwise remove the new file and hide a handler that had failed to.
      _exit(kLivedOn);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool faultSignal = c.signal == SIGSEGV || c.signal == SIGBUS;
    // A sanitized child that still died by the expected signal goes to the strict branch below;
    // the looser check is for the case where the sanitizer ended it in another way.
    if (kSanitized && faultSignal && !(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)) {
      // The sanitizer's own handler took over: it reports, then aborts or
      // exits with a status of its own.
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                   WEXITSTATUS(status) != kCannotOpen && WEXITSTATUS(status) != kLivedOn))
          << c.signal << ": status " << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.signal << ": exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    // Checked in both cases: the new file has to be gone even when a sanitizer reports the fault.
    EXPECT_EQ(names(), Names({"out.txt"})) << "signal " << c.signal;
    EXPECT_EQ(readAll(path("out.txt")), "old bytes\n");
  }
}

// Bool() yields false and true, and the function gives each run a readable suffix, such as
// "/HiddenName" for false. Test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(NewFiles, OutputFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "HiddenName");
                         });

}  // namespace
