// A regular input larger than the machine's memory and swap together is
// mapped all the same: its pages are the file cache's, and a mapping that
// is only read counts against no commit limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::WorkDir;

// MemTotal plus SwapTotal from /proc/meminfo, in bytes; 0 when unknown.
unsigned long long memoryAndSwapBytes() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  unsigned long long kib = 0;
  unsigned long long total = 0;
  std::string unit;
  while (in >> name >> kib >> unit) {
    if (name == "MemTotal:" || name == "SwapTotal:") total += kib * 1024;
  }
  return total;
}

// The run is let through its gate once the file is cut back to its first
// bytes: the rest would take the page cache of the whole machine to read.
// What the run says then tells how far it got: "changed while it was read"
// once it mapped the file, "holds more than ... memory" where the mapping
// was refused and it fell back to reading.
TEST(LargeMapping, FileLargerThanMemoryAndSwapIsMapped) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps a shadow of every mapping, which for one larger
  // than the machine's memory takes the memory the test means to spare.
  GTEST_SKIP() << "ThreadSanitizer shadows the whole mapping";
#endif
  const unsigned long long memory = memoryAndSwapBytes();
  if (memory == 0) GTEST_SKIP() << "no /proc/meminfo to size the file by";
  WorkDir dir;
  const std::string head = "q(R)\nR(a int)\n1\n";
  writeFile(dir / "input.txt", head);
  // Sparse: it takes no room on the disk.
  if (truncate((dir / "input.txt").c_str(), static_cast<off_t>(memory + (1ull << 30))) != 0) {
    GTEST_SKIP() << "the file system of " << dir.path() << " refuses a sparse file of "
                 << (memory >> 30) << " GiB";
  }
  ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    char byte = 0;
    int fd = open((dir / "gate").c_str(), O_RDONLY);
    if (fd < 0 || read(fd, &byte, 1) != 1) _exit(1);
    close(fd);
    const bool cut = truncate((dir / "input.txt").c_str(), static_cast<off_t>(head.size())) == 0;
    fd = open((dir / "gate").c_str(), O_WRONLY);
    if (fd < 0 || write(fd, &byte, 1) != 1) _exit(1);
    close(fd);
    _exit(cut ? 0 : 1);
  }
  RunSetup setup;
  setup.killAfterMs = 60000;
  const ProgramRun run = runProgram(
      "/usr/bin/env", {"RELJOIN_TEST_READ_GATE=gate", fault::kProgram, "input.txt", "output.txt"},
      dir.path(), setup);
  int helperStatus = -1;
  waitpid(helper, &helperStatus, 0);
  ASSERT_EQ(helperStatus, 0) << "the file was not cut at the gate";
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "reljoin: input file 'input.txt' changed while it was read\n");
  EXPECT_FALSE(fault::exists(dir / "output.txt"));
}

}  // namespace
