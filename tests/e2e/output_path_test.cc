// Where the output path leads, decided from what the run opened: the
// caller's standard streams are written through, never emptied or replaced;
// a name that another user planted in a shared sticky folder is refused, for
// the input as for the output; a chain of symbolic links fails where the
// kernel's would; and another user renaming names under a run never aims its
// writes at a file of the run's user. Each case is a real run of the
// program, checked byte for byte.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

const std::string kInput = "q(R,S)\nR(a int)\n12\n\nS(b int)\n34\n\n";
const std::string kConsoleLines =
    "sikerult megnyitni a(z)input.txt fajlt\nq\nHello World\na int b int\n";
const std::string kClosing = " V:GE% ";
const std::string kOutput = "q(R,S)\nR(a int)12\n\nS(b int)34\n\n\nresult(a int,b int)\n12,34\n";
const std::string kImportant = "IMPORTANT\n";

// Runs `commands` with sh in `dir`; "$1" there is the program.
ProgramRun shell(const WorkDir& dir, const std::string& commands) {
  return runProgram("/bin/sh", {"-c", commands, "sh", fault::kProgram}, dir.path());
}

ino_t inodeOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

struct StreamCase {
  const char* name;
  const char* commands;  // log.txt holds kImportant before them
  std::string log;       // log.txt afterwards, the same file
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase kStreamCases[] = {
    {"DevStdoutAppended", "\"$1\" input.txt /dev/stdout >>log.txt",
     kImportant + kConsoleLines + kOutput + kClosing, "", "", 0},
    {"DevFd1", "\"$1\" input.txt /dev/fd/1 >>log.txt",
     kImportant + kConsoleLines + kOutput + kClosing, "", "", 0},
    {"ProcSelfFd1", "\"$1\" input.txt /proc/self/fd/1 >>log.txt",
     kImportant + kConsoleLines + kOutput + kClosing, "", "", 0},
    {"SameFileAsStandardOutput", "\"$1\" input.txt log.txt >>log.txt",
     kImportant + kConsoleLines + kOutput + kClosing, "", "", 0},
    {"BetweenOtherCommands", "{ echo before; \"$1\" input.txt /dev/stdout; echo after; } >>log.txt",
     kImportant + "before\n" + kConsoleLines + kOutput + kClosing + "after\n", "", "", 0},
    {"ThroughAPipe", "\"$1\" input.txt /dev/stdout | cat >>log.txt",
     kImportant + kConsoleLines + kOutput + kClosing, "", "", 0},
    {"DevStderr", "\"$1\" input.txt /dev/stderr 2>>log.txt", kImportant + kOutput,
     kConsoleLines + kClosing, "", 0},
    {"OtherDescriptor", "\"$1\" input.txt /dev/fd/3 3>>log.txt", kImportant + kOutput,
     kConsoleLines + kClosing, "", 0},
    {"ReadOnlyDescriptor", "\"$1\" input.txt /dev/fd/3 3<log.txt", kImportant, "",
     "reljoin: cannot open output file '/dev/fd/3': Bad file descriptor\n", 2},
    // OUTPUT -: standard output at its position, with the output's bytes
    // alone; INPUT -: standard input, never the output's own file.
    {"DashAppended", "\"$1\" input.txt - >>log.txt", kImportant + kOutput, "", "", 0},
    {"DashCsvThroughAPipe", "\"$1\" --csv input.txt - | cat >>log.txt", kImportant + "a,b\n12,34\n",
     "", "", 0},
    {"DashBetweenOtherCommands",
     "{ echo before; \"$1\" --result input.txt -; echo after; } >>log.txt",
     kImportant + "before\nresult(a int,b int)\n12,34\nafter\n", "", "", 0},
    {"DashFromStandardInput", "\"$1\" - - <input.txt >>log.txt", kImportant + kOutput, "", "", 0},
    {"StandardInputIsTheOutput", "\"$1\" --csv - log.txt <log.txt", kImportant, "",
     "reljoin: input file '-' and output file 'log.txt' are the same file; nothing written\n", 2},
    {"StandardInputIsStandardOutput", "\"$1\" - - <log.txt >>log.txt", kImportant, "",
     "reljoin: input file '-' and output file '-' are the same file; nothing written\n", 2},
};

class StandardStreamOutput : public testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreamOutput, IsWrittenThroughAtItsPosition) {
  const StreamCase& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  writeFile(dir / "log.txt", kImportant);
  const ino_t before = inodeOf(dir / "log.txt");

  ProgramRun run = shell(dir, c.commands);

  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(fault::sameBytes(c.out, run.out));
  EXPECT_EQ(run.err, c.err);
  std::string log;
  ASSERT_TRUE(readFile(dir / "log.txt", log));
  EXPECT_TRUE(fault::sameBytes(c.log, log));
  EXPECT_EQ(inodeOf(dir / "log.txt"), before) << "log.txt was replaced";
}

INSTANTIATE_TEST_SUITE_P(Spellings, StandardStreamOutput, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

// Names planted by the user nobody in a shared sticky folder, against a run
// by root. private/victim stands for a file that only root may read or
// write; it must keep its bytes whatever the run does.
const char kSharedFolders[] =
    "mkdir shared private && chmod 1777 shared && chmod 700 private && "
    "printf 'secret\\n' >private/victim && chmod 600 private/victim && "
    "printf 'earlier content\\n' >target.txt";

struct PlantedCase {
  const char* name;
  const char* setup;  // after kSharedFolders, as root; chown marks what nobody planted
  std::vector<std::string> args;
  int status;
  std::string err;
  const char* checked;  // a file that must hold `content` afterwards
  std::string content;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

const std::string kRefusedOutput = "reljoin: cannot open output file '";
const std::string kRefusedInput = "reljoin: cannot read input file '";
const std::string kDenied = "': Permission denied\n";

const PlantedCase kPlantedCases[] = {
    {"LinkToAFolder",
     "ln -s ../private shared/reports && chown -h nobody shared/reports",
     {"input.txt", "shared/reports/victim"},
     2,
     kRefusedOutput + "shared/reports/victim" + kDenied,
     "private/victim",
     "secret\n"},
    {"LinkHalfWayThroughAChain",
     "ln -s shared/next mine && ln -s ../private/victim shared/next && chown -h nobody shared/next",
     {"input.txt", "mine"},
     2,
     kRefusedOutput + "mine" + kDenied,
     "private/victim",
     "secret\n"},
    {"FifoAtOutput",
     "mkfifo -m 622 shared/out && chown nobody shared/out",
     {"private/victim", "shared/out"},
     2,
     kRefusedOutput + "shared/out" + kDenied,
     "private/victim",
     "secret\n"},
    {"FileAtOutput",
     "printf 'theirs\\n' >shared/out && chmod 666 shared/out && chown nobody shared/out",
     {"private/victim", "shared/out"},
     2,
     kRefusedOutput + "shared/out" + kDenied,
     "shared/out",
     "theirs\n"},
    {"LinkAtInput",
     "ln -s ../private/victim shared/in.txt && chown -h nobody shared/in.txt",
     {"shared/in.txt", "out.txt"},
     2,
     kRefusedInput + "shared/in.txt" + kDenied,
     "private/victim",
     "secret\n"},
    {"LinkToAFolderAtInput",
     "ln -s ../private shared/data && chown -h nobody shared/data",
     {"shared/data/victim", "out.txt"},
     2,
     kRefusedInput + "shared/data/victim" + kDenied,
     "private/victim",
     "secret\n"},
    // A hard link to root's file, as nobody can make where the system's
    // protected_hardlinks is off: the name gets a new file, the file stays.
    {"HardLinkToAnotherFile",
     "ln private/victim shared/out",
     {"input.txt", "shared/out"},
     0,
     "",
     "shared/out",
     kOutput},
    // The folder's owner may lead only to their own files.
    {"LinkOfTheFolderOwnerToAnotherFile",
     "chown nobody shared && ln -s ../target.txt shared/out && chown -h nobody shared/out",
     {"input.txt", "shared/out"},
     2,
     kRefusedOutput + "shared/out" + kDenied,
     "target.txt",
     "earlier content\n"},
    // A folder that nobody owns, or that every user or another group may
    // write, is nobody's ground as the sticky one is.
    {"LinkInAnotherUsersFolder",
     "mkdir theirs && ln -s ../private/victim theirs/out && chown -h nobody theirs theirs/out",
     {"input.txt", "theirs/out"},
     2,
     kRefusedOutput + "theirs/out" + kDenied,
     "private/victim",
     "secret\n"},
    {"LinkToAFolderInAnotherUsersFolder",
     "mkdir theirs && ln -s ../private theirs/reports && chown -h nobody theirs theirs/reports",
     {"input.txt", "theirs/reports/victim"},
     2,
     kRefusedOutput + "theirs/reports/victim" + kDenied,
     "private/victim",
     "secret\n"},
    {"LinkInAFolderWithoutStickyBit",
     "mkdir open && chmod 777 open && ln -s ../target.txt open/out && chown -h nobody open/out",
     {"input.txt", "open/out"},
     2,
     kRefusedOutput + "open/out" + kDenied,
     "target.txt",
     "earlier content\n"},
    {"LinkInAFolderAnotherGroupMayWrite",
     "mkdir team && chgrp nogroup team && chmod 775 team && ln -s ../private/victim team/out && "
     "chown -h nobody team/out",
     {"input.txt", "team/out"},
     2,
     kRefusedOutput + "team/out" + kDenied,
     "private/victim",
     "secret\n"},
    {"FifoInAnotherUsersFolder",
     "mkdir theirs && mkfifo -m 622 theirs/out && chown nobody theirs theirs/out",
     {"private/victim", "theirs/out"},
     2,
     kRefusedOutput + "theirs/out" + kDenied,
     "private/victim",
     "secret\n"},
    // A second link there is left alone: the name gets a new file.
    {"HardLinkInAnotherUsersFolder",
     "mkdir theirs && ln private/victim theirs/out && chown nobody theirs",
     {"input.txt", "theirs/out"},
     0,
     "",
     "theirs/out",
     kOutput},
    {"HardLinkAtInputInAnotherUsersFolder",
     "mkdir theirs && ln private/victim theirs/in.txt && chown nobody theirs",
     {"theirs/in.txt", "out.txt"},
     2,
     kRefusedInput + "theirs/in.txt" + kDenied,
     "private/victim",
     "secret\n"},
    {"LinkAtInputInAnotherUsersFolder",
     "mkdir theirs && ln -s ../private/victim theirs/in.txt && chown -h nobody theirs "
     "theirs/in.txt",
     {"theirs/in.txt", "out.txt"},
     2,
     kRefusedInput + "theirs/in.txt" + kDenied,
     "private/victim",
     "secret\n"},
    // What keeps working there: a colleague's link to their own file, root's
    // links, and the user's own output, new or replaced.
    {"ColleaguesLinkToTheirOwnFile",
     "mkdir theirs && printf 'theirs\\n' >theirs/file && ln -s file theirs/out && "
     "chown -h nobody theirs theirs/file theirs/out",
     {"input.txt", "theirs/out"},
     0,
     "",
     "theirs/file",
     kOutput},
    {"RootsLinkInAColleaguesFolder",
     "mkdir theirs && ln -s ../target.txt theirs/out && chown nobody theirs",
     {"input.txt", "theirs/out"},
     0,
     "",
     "target.txt",
     kOutput},
    {"OwnOutputReplacedInAColleaguesFolder",
     "mkdir theirs && chmod 777 theirs && printf 'old\\n' >theirs/out && chown nobody theirs",
     {"input.txt", "theirs/out"},
     0,
     "",
     "theirs/out",
     kOutput},
    {"NewOutputInAColleaguesFolder",
     "mkdir theirs && chmod 777 theirs && chown nobody theirs",
     {"input.txt", "theirs/new"},
     0,
     "",
     "theirs/new",
     kOutput},
};

class PlantedName : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedName, IsRefusedWhateverTheSystemSetting) {
  if (geteuid() != 0) GTEST_SKIP() << "planting names of another user needs root";
  const PlantedCase& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  dir.shell(std::string(kSharedFolders) + " && " + c.setup);

  // A FIFO planted at the output gets a reader, so that a run that opened
  // it would not wait, and what it received is checked.
  struct stat planted;
  const std::string output = dir / c.args[1];
  const bool isFifo = lstat(output.c_str(), &planted) == 0 && S_ISFIFO(planted.st_mode);
  const int fifo = isFifo ? open(output.c_str(), O_RDONLY | O_NONBLOCK) : -1;

  ProgramRun run = runProgram(fault::kProgram, c.args, dir.path());

  if (fifo >= 0) {
    char received[64];
    EXPECT_LE(read(fifo, received, sizeof received), 0) << "the planted FIFO received bytes";
    close(fifo);
  }
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  if (c.status == 0) {
    EXPECT_TRUE(fault::sameBytes(fault::console(c.args[0], "q", "a int b int\n"), run.out));
  } else {
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fault::exists(dir / "out.txt"));
  }
  std::string content;
  ASSERT_TRUE(readFile(dir / c.checked, content));
  EXPECT_TRUE(fault::sameBytes(c.content, content)) << c.checked;
  ASSERT_TRUE(readFile(dir / "private/victim", content));
  EXPECT_EQ(content, "secret\n");
}

INSTANTIATE_TEST_SUITE_P(SharedFolders, PlantedName, testing::ValuesIn(kPlantedCases),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                           return std::string(info.param.name);
                         });

// A chain of symbolic links to the output: followed up to the kernel's
// limit of 40 and replaced whole there (a file size limit leaves the file as
// it was), refused from 41 on.
TEST(LinkChain, EndsWhereTheKernelsDoes) {
  // The output (over 200 bytes) passes the file size limit; the message
  // about it does not.
  const std::string input = kInput + "T(c int)\n" + std::string(200, '7') + "\n";
  const struct {
    int links;
    long long sizeLimit;
    int status;
    std::string err;
  } cases[] = {
      {39, 100, 2, "reljoin: cannot write output file 'l39': File too large\n"},
      {40, 100, 2, "reljoin: cannot write output file 'l40': File too large\n"},
      {41, 100, 2, "reljoin: cannot open output file 'l41': Too many levels of symbolic links\n"},
      {41, -1, 2, "reljoin: cannot open output file 'l41': Too many levels of symbolic links\n"},
      {40, -1, 0, ""},
  };
  for (const auto& c : cases) {
    WorkDir dir;
    writeFile(dir / "input.txt", input);
    dir.shell(
        "printf 'earlier content\\n' >target.txt && prev=target.txt && i=1 && while [ $i -le " +
        std::to_string(c.links) + " ]; do ln -s $prev l$i; prev=l$i; i=$((i+1)); done");
    RunSetup setup;
    setup.fileSizeLimit = c.sizeLimit;
    const std::string last = "l" + std::to_string(c.links);
    ProgramRun run = runProgram(fault::kProgram, {"input.txt", last}, dir.path(), setup);
    EXPECT_EQ(run.status, c.status) << c.links;
    EXPECT_EQ(run.err, c.err) << c.links;
    std::string target;
    ASSERT_TRUE(readFile(dir / "target.txt", target));
    if (c.status == 0) {
      EXPECT_EQ(target.rfind("q(R,S)\n", 0), 0u) << c.links;
    } else {
      EXPECT_EQ(target, "earlier content\n") << c.links;
    }
    struct stat info;
    ASSERT_EQ(lstat((dir / last).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.links;
  }
}

// The user nobody, in a folder of its ground, keeps swapping what out and
// reports there stand for: a hard link of its own file, a symbolic link to
// root's private file, a link to a folder of its own and one to root's
// private folder. For a few seconds, root runs the program on both names
// over and over: no run writes root's file or nobody's file, and a run that
// is not refused has made a file of its own.
struct RaceGround {
  const char* name;
  const char* setup;  // makes `folder`, nobody's ground
  const char* folder;
  bool mayWriteThere;  // a run may succeed with a new file of root's there
};

void PrintTo(const RaceGround& c, std::ostream* os) { *os << c.name; }

const RaceGround kRaceGrounds[] = {
    {"SharedStickyFolder", "true", "shared", false},
    {"FolderOfAnotherUser", "mkdir theirs && chown nobody theirs", "theirs", true},
};

class RenameRace : public testing::TestWithParam<RaceGround> {};

TEST_P(RenameRace, AnotherUserNeverAimsTheWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "an attacker of another user needs root";
  const RaceGround& ground = GetParam();
  const std::string folder = ground.folder;
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  dir.shell(std::string(kSharedFolders) + " && " + ground.setup + " && mkdir " + folder +
            "/own && chown nobody " + folder + "/own");
  const std::string victim = dir / "private/victim";
  const std::string privateDir = dir / "private";

  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  // However the test ends, the attacker ends with it.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  };
  if (attacker == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
        chdir((dir / folder).c_str()) != 0) {
      _exit(1);
    }
    writeFile("mine", "nobody's\n");
    for (;;) {
      unlink("out.F");
      unlink("out.L");
      unlink("reports.L");
      if (link("mine", "out.F") == 0) rename("out.F", "out");
      if (symlink(victim.c_str(), "out.L") == 0) rename("out.L", "out");
      if (symlink("own", "reports.L") == 0) rename("reports.L", "reports");
      if (symlink(privateDir.c_str(), "reports.L") == 0) rename("reports.L", "reports");
    }
  }
  Stop stop{attacker};
  // The race starts once both names are the attacker's.
  for (int i = 0; i < 10000000 && !(fault::exists(dir / (folder + "/out")) &&
                                    fault::exists(dir / (folder + "/reports")));
       ++i) {
  }
  int runs = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& output : {folder + "/out", folder + "/reports/victim"}) {
      ProgramRun run = runProgram(fault::kProgram, {"input.txt", output}, dir.path());
      ++runs;
      if (run.status == 0 && ground.mayWriteThere) continue;
      EXPECT_EQ(run.status, 2) << output << ": " << run.err;
      EXPECT_EQ(run.err, kRefusedOutput + output + kDenied);
    }
    std::string content;
    ASSERT_TRUE(readFile(victim, content));
    ASSERT_EQ(content, "secret\n") << "root's file was written after " << runs << " runs";
    ASSERT_TRUE(readFile(dir / (folder + "/mine"), content));
    ASSERT_EQ(content, "nobody's\n") << "nobody's file was written after " << runs << " runs";
  }
  int raw = 0;
  EXPECT_EQ(waitpid(attacker, &raw, WNOHANG), 0) << "the attacker stopped early";
  struct stat info;
  ASSERT_EQ(stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 1u);
}

INSTANTIATE_TEST_SUITE_P(Grounds, RenameRace, testing::ValuesIn(kRaceGrounds),
                         [](const testing::TestParamInfo<RaceGround>& info) {
                           return std::string(info.param.name);
                         });

// What the old output carried stays with the new one: its ACL and its
// extended attributes.
TEST(ReplacedOutput, KeepsItsAclAndExtendedAttributes) {
  if (findOnPath("setfacl").empty()) GTEST_SKIP() << "setfacl is not installed (package acl)";
  if (findOnPath("setfattr").empty()) GTEST_SKIP() << "setfattr is not installed (package attr)";
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  dir.shell(
      "printf 'earlier content\\n' >output.txt && chmod 640 output.txt && "
      "setfacl -m u:nobody:rw output.txt && setfattr -n user.note -v 'kept by reljoin' output.txt");
  auto attribute = [&](const char* name) {
    char value[256];
    const ssize_t n = getxattr((dir / "output.txt").c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(n));
  };
  const std::string acl = attribute("system.posix_acl_access");
  ASSERT_NE(acl, "(none)");
  const ino_t before = inodeOf(dir / "output.txt");

  ProgramRun run = runProgram(fault::kProgram, {"input.txt", "output.txt"}, dir.path());

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string output;
  ASSERT_TRUE(readFile(dir / "output.txt", output));
  EXPECT_TRUE(fault::sameBytes(kOutput, output));
  EXPECT_NE(inodeOf(dir / "output.txt"), before) << "written in place";
  EXPECT_EQ(attribute("system.posix_acl_access"), acl);
  EXPECT_EQ(attribute("user.note"), "kept by reljoin");
}

// `reljoin ... | head -c1`: the reader leaves at some point of the run.
// Whenever it is, the status says what the output file holds: 128 + SIGPIPE
// only while it is as it was, status 2 with the message once it is
// complete.
TEST(BrokenPipe, StatusSaysWhatTheOutputHolds) {
  WorkDir dir;
  writeFile(dir / "input.txt", kInput);
  int earlier = 0;
  int complete = 0;
  for (int i = 0; i < 30; ++i) {
    writeFile(dir / "output.txt", "earlier content\n");
    ProgramRun run =
        shell(dir, "{ \"$1\" input.txt output.txt; echo $? >status.txt; } | head -c1 >/dev/null");
    std::string status;
    std::string output;
    ASSERT_TRUE(readFile(dir / "status.txt", status));
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    if (status == "141\n") {
      ++earlier;
      EXPECT_EQ(output, "earlier content\n") << "status 141 with the output replaced";
      EXPECT_EQ(run.err, "");
    } else if (status == "2\n") {
      ++complete;
      EXPECT_TRUE(fault::sameBytes(kOutput, output));
      EXPECT_EQ(run.err, "reljoin: cannot write standard output: Broken pipe\n");
    } else {
      EXPECT_EQ(status, "0\n");
      EXPECT_TRUE(fault::sameBytes(kOutput, output));
    }
  }
  RecordProperty("ended by SIGPIPE", earlier);
  RecordProperty("broken pipe reported", complete);
}

}  // namespace
