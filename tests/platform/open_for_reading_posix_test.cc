// Opening the input: as a plain open would, through folders, links and the
// system's own links (/dev/stdin, /dev/fd/N), but never through a symbolic
// link that another user planted in a shared sticky folder, nor into what
// another user may have set up in a folder they control.

#include "platform/internal/path_walk_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

class OpenForReadingTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/reljoin-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    run("mkdir sub shared && chmod 1777 shared && printf 'bytes\\n' >sub/file && "
        "ln -s sub/file link && ln -s ../sub shared/mine && ln -s ../sub/file shared/theirs");
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void run(const std::string& commands) {
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + commands).c_str()), 0) << commands;
  }

  // What opening `path` (relative to the test's folder) gives: the file's
  // first line, or the error's name.
  std::string opened(const std::string& path) {
    int fd = -1;
    const Status opening = openForReading((dir_ + "/" + path).c_str(), &fd);
    if (!opening.ok()) {
      switch (opening.code()) {
        case EACCES:
          return "EACCES";
        case ELOOP:
          return "ELOOP";
        case ENOENT:
          return "ENOENT";
        case ENOTDIR:
          return "ENOTDIR";
        default:
          return "errno " + std::to_string(opening.code());
      }
    }
    char buf[16] = {};
    const ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    return got < 0 ? "read failed" : std::string(buf, static_cast<size_t>(got));
  }

  std::string dir_;
};

TEST_F(OpenForReadingTest, OpensAsAPlainOpenWould) {
  const struct {
    const char* path;
    const char* result;
  } cases[] = {
      {"sub/file", "bytes\n"},         {"link", "bytes\n"},   {"sub/../sub/./file", "bytes\n"},
      {"shared/mine/file", "bytes\n"}, {"missing", "ENOENT"}, {"sub/file/x", "ENOTDIR"},
  };
  for (const auto& c : cases) EXPECT_EQ(opened(c.path), c.result) << c.path;
}

TEST_F(OpenForReadingTest, ChainsEndAtFortyLinks) {
  run("prev=sub/file; i=1; while [ $i -le 41 ]; do ln -s $prev l$i; prev=l$i; i=$((i+1)); done");
  EXPECT_EQ(opened("l40"), "bytes\n");
  EXPECT_EQ(opened("l41"), "ELOOP");
}

TEST_F(OpenForReadingTest, SystemLinksLeadToTheDescriptor) {
  const int fd = open((dir_ + "/sub/file").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int reopened = -1;
  const Status opening = openForReading(("/dev/fd/" + std::to_string(fd)).c_str(), &reopened);
  ASSERT_TRUE(opening.ok()) << opening.text();
  struct stat a;
  struct stat b;
  ASSERT_EQ(fstat(fd, &a), 0);
  ASSERT_EQ(fstat(reopened, &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  close(reopened);
  close(fd);
}

TEST_F(OpenForReadingTest, PlantedLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
  run("chown -h nobody shared/theirs && ln -s ../sub shared/folder && chown -h nobody "
      "shared/folder");
  EXPECT_EQ(opened("shared/theirs"), "EACCES");
  EXPECT_EQ(opened("shared/folder/file"), "EACCES");
}

// In a folder that another user owns or may write, their link leads only
// to their own file; root's links lead anywhere.
TEST_F(OpenForReadingTest, AnotherUsersLinkLeadsOnlyToTheirOwnFile) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
  for (const char* ground : {"chown nobody shared && chmod 755 shared", "chmod 777 shared",
                             "chmod 775 shared && chgrp nogroup shared"}) {
    SCOPED_TRACE(ground);
    run(std::string("chown root:root shared sub/file && ") + ground +
        " && chown -h nobody shared/theirs");
    EXPECT_EQ(opened("shared/theirs"), "EACCES");
    run("chown nobody sub/file");
    EXPECT_EQ(opened("shared/theirs"), "bytes\n");
    run("chown -h root shared/theirs && chown root sub/file");
    EXPECT_EQ(opened("shared/theirs"), "bytes\n");
  }
}

// What another user controls in their folder: a FIFO of theirs, a second
// link to a file they may not read. Neither is opened; the same in the
// user's own folder is.
TEST_F(OpenForReadingTest, AnotherUsersFifoOrHardLinkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a file of another user needs root";
  run("mkdir theirs && chown nobody theirs && mkfifo theirs/fifo && chown nobody theirs/fifo && "
      "chmod 600 sub/file && ln sub/file theirs/linked && mkfifo sub/fifo && chown nobody "
      "sub/fifo");
  // A writer on each FIFO, so that a wrong open would not wait.
  const int theirs = open((dir_ + "/theirs/fifo").c_str(), O_RDWR | O_NONBLOCK);
  const int mine = open((dir_ + "/sub/fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(theirs, 0);
  ASSERT_GE(mine, 0);
  ASSERT_EQ(write(mine, "fifo\n", 5), 5);
  EXPECT_EQ(opened("theirs/fifo"), "EACCES");
  EXPECT_EQ(opened("theirs/linked"), "EACCES");
  EXPECT_EQ(opened("sub/fifo"), "fifo\n");
  run("ln sub/file sub/linked");
  EXPECT_EQ(opened("sub/linked"), "bytes\n");
  close(theirs);
  close(mine);
}

}  // namespace
