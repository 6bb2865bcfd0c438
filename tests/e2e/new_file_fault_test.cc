// The new file that is to take the output's place cannot be made: for want
// of permission the output is written in place (other tests show it); for
// any other reason (no inodes, no space, too many open files) the run stops
// with status 2 and the reason before it touches the old output.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

const std::string kOld = "earlier content\n";

// An input whose output is some hundreds of kilobytes.
std::string largeInput() {
  std::string text = "q(R)\nR(a int)\n";
  for (int i = 0; i < 30000; ++i) text += "row" + std::to_string(100000 + i) + "\n";
  return text;
}

// A small file system of its own, with `inodes` files at most, mounted at
// `dir`/disk for the test's length.
class SmallDisk {
 public:
  SmallDisk(const WorkDir& dir, int inodes) : path_(dir / "disk") {
    mkdir(path_.c_str(), 0755);
    const std::string options = "size=4m,mode=0755,nr_inodes=" + std::to_string(inodes);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Makes files until no inode is left.
  void fill() const {
    for (int i = 0; i < 100; ++i) {
      const std::string name = path_ + "/filler" + std::to_string(i);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return;
      close(fd);
    }
    ADD_FAILURE() << "the disk never ran out of inodes";
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

struct NoInodeCase {
  const char* name;
  const char* output;
  bool existing;
};

void PrintTo(const NoInodeCase& c, std::ostream* os) { *os << c.name; }

const NoInodeCase kNoInodeCases[] = {
    {"ExistingOutput", "disk/output.txt", true},
    {"NewOutput", "disk/new.txt", false},
};

class NoInodeLeft : public testing::TestWithParam<NoInodeCase> {};

TEST_P(NoInodeLeft, StopsBeforeTouchingTheOutput) {
  const NoInodeCase& c = GetParam();
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  SmallDisk disk(dir, 8);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root in its own mounts";
  if (c.existing) writeFile(dir / c.output, kOld);
  disk.fill();

  ProgramRun run = runProgram(fault::kProgram, {"input.txt", c.output}, dir.path());

  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("reljoin: cannot open output file '") + c.output +
                         "': No space left on device\n");
  std::string output;
  if (c.existing) {
    ASSERT_TRUE(readFile(dir / c.output, output));
    EXPECT_EQ(output, kOld);
  } else {
    EXPECT_FALSE(fault::exists(dir / c.output));
  }
}

INSTANTIATE_TEST_SUITE_P(SmallDisk, NoInodeLeft, testing::ValuesIn(kNoInodeCases),
                         [](const testing::TestParamInfo<NoInodeCase>& info) {
                           return std::string(info.param.name);
                         });

// Under every descriptor limit, from one that leaves no room to start the
// program to one that leaves room for everything, with a file size limit
// below the output's size: the run fails, and the old output is whole.
// Some limit stops the new file itself, and says so.
TEST(DescriptorLimit, NeverCostsTheOutputItsContent) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own runtime needs descriptors of its own";
#endif
  WorkDir dir;
  writeFile(dir / "input.txt", largeInput());
  bool stoppedAtTheNewFile = false;
  for (int limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    writeFile(dir / "output.txt", kOld);
    ProgramRun run = runProgram(
        "/bin/sh",
        {"-c", "ulimit -n " + std::to_string(limit) + " && ulimit -f 64 && exec \"$0\" \"$@\"",
         fault::kProgram, "input.txt", "output.txt"},
        dir.path());
    // (A limit too low for the program to start at all gives 127.)
    EXPECT_TRUE(run.status == 2 || run.status == 127) << run.status << run.err;
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.txt", output));
    EXPECT_EQ(output, kOld);
    if (run.err == "reljoin: cannot open output file 'output.txt': Too many open files\n") {
      stoppedAtTheNewFile = true;
    }
  }
  EXPECT_TRUE(stoppedAtTheNewFile) << "no limit stopped the run at the new file";
  const std::string left =
      "test \"$(ls -A '" + dir.path() + "' | tr '\\n' ' ')\" = 'input.txt output.txt '";
  EXPECT_EQ(std::system(left.c_str()), 0) << "a file was left behind";
}

}  // namespace
