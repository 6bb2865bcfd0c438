// A mapped input that another process changes: a checkpoint throws once a
// read of a part that vanished said so, or once a look at the file shows a
// new time of modification; and no longer once the mapping has ended.

#include "platform/input_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/input_file.h"

namespace {

class InputChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/reljoin-change-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/input.txt";
    const std::string bytes(3 * 4096, 'x');
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The input mapped, as the run maps it.
  void map(InputBytes& bytes) {
    FileIdentity identity;
    const ParallelRun inOrder = [](size_t n, const std::function<void(size_t)>& task) {
      for (size_t i = 0; i < n; ++i) task(i);
    };
    ASSERT_TRUE(readInputFile(path_.c_str(), inOrder, bytes, identity).ok());
    ASSERT_TRUE(bytes.unchanged) << "the input was read, not mapped";
  }

  // Checkpoints one after another until one throws, as a long scan meets
  // them; the looks at the file come at most every kInputLookMs, so a
  // change shows within that time. False when none threw.
  static bool aCheckpointThrows(long long most) {
    for (long long i = 0; i < most; ++i) {
      try {
        inputCheckpoint();
      } catch (const InputChangedError&) {
        return true;
      }
    }
    return false;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(InputChangeTest, ThrowsOnceAReadFindsAPartVanished) {
  {
    InputBytes bytes;
    map(bytes);
    EXPECT_NO_THROW(inputCheckpoint());
    ASSERT_EQ(truncate(path_.c_str(), 100), 0);
    volatile char past = bytes.data[2 * 4096];
    EXPECT_EQ(past, '\0');
    EXPECT_THROW(inputCheckpoint(), InputChangedError);
    EXPECT_FALSE(bytes.unchanged());
  }
  // The mapping has ended, and with it what it said.
  EXPECT_NO_THROW(inputCheckpoint());
}

TEST_F(InputChangeTest, ThrowsOnceALookFindsTheFileWritten) {
  InputBytes bytes;
  map(bytes);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_TRUE(aCheckpointThrows(2000000000)) << "no look at the file saw its new time";
}

TEST_F(InputChangeTest, ANewModeIsNoChange) {
  InputBytes bytes;
  map(bytes);
  ASSERT_EQ(chmod(path_.c_str(), 0400), 0);
  // Checkpoints for longer than the time between two looks (some 10 ns
  // each), so that at least one look sees the new mode.
  EXPECT_FALSE(aCheckpointThrows(20000000));
  EXPECT_TRUE(bytes.unchanged());
}

}  // namespace
