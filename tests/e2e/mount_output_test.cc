// An output file that is a mount point (a file bound over its name, as a
// container gets a file of its host) cannot be replaced by a rename: it is
// written in place, as a device is, so the run neither fails at its end nor
// leaves the file as it was.

#include <string>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"

namespace {

using fault::WorkDir;

const std::string kInput = "q(R)\nR(a int)\n1\n";
const std::string kOutput = "q(R)\nR(a int)1\n\nresult(a int)\n1\n";

// The unshare(1) words that give a mount namespace of its own, so that the
// bind mount ends with the test's shell, or "" where none can be made.
std::string ownMountNamespace(const WorkDir& dir) {
  for (const char* words : {"unshare -m", "unshare -rm"}) {
    ProgramRun tried = runProgram("/bin/sh", {"-c", std::string(words) + " true"}, dir.path());
    if (tried.status == 0) return words;
  }
  return "";
}

TEST(MountedOutput, IsWrittenInPlace) {
  for (const char* tool : {"unshare", "mount"}) {
    if (findOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  WorkDir dir;
  const std::string unshare = ownMountNamespace(dir);
  if (unshare.empty()) GTEST_SKIP() << "no mount namespace can be made here (unshare -m)";
  writeFile(dir / "in.txt", kInput);
  writeFile(dir / "out.txt", "the name's own file\n");
  writeFile(dir / "bound.txt",
            "the bound file, longer than the output will be: " + std::string(100, 'x') + "\n");
  ProgramRun run = runProgram(
      "/bin/sh",
      {"-c",
       unshare + " sh -c 'mount --bind bound.txt out.txt && exec \"$0\" in.txt out.txt' \"$1\"",
       "sh", fault::kProgram},
      dir.path());
  if (run.status != 0 && run.err.find("mount:") != std::string::npos) {
    GTEST_SKIP() << "mount --bind refused: " << run.err;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, fault::console("in.txt", "q"));
  std::string bound;
  ASSERT_TRUE(readFile(dir / "bound.txt", bound));
  EXPECT_EQ(bound, kOutput) << "the bound file was not written, or not emptied first";
  std::string own;
  ASSERT_TRUE(readFile(dir / "out.txt", own));
  EXPECT_EQ(own, "the name's own file\n") << "the file under the mount changed";
}

}  // namespace
