// A CSV file of a --from-csv run that another process changes while the
// run reads it or makes its rows: the run stops with status 2, naming that
// file, and the output stays as it was, as for the two-file call's input.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::namesIn;
using fault::WorkDir;

const std::string kOld = "earlier content\n";

// left.csv probes an index of right.csv for each of its rows; right.csv is
// large enough that the change falls on pages that the run reads.
void writeFiles(const WorkDir& dir) {
  constexpr int kKeys = 100000;
  std::string left = "k,a\n";
  std::string right = "k,b\n";
  for (int i = 0; i < kKeys; ++i) {
    left += std::to_string(i) + ",a" + std::to_string(i) + "\n";
    right += std::to_string(i) + ",\"b, " + std::to_string(i) + "\"\n";
  }
  writeFile(dir / "left.csv", left);
  writeFile(dir / "right.csv", right);
}

class ChangedCsvTest : public testing::TestWithParam<const char*> {};

TEST_P(ChangedCsvTest, StopsWithStatusTwoNamingTheFile) {
  for (const char* threads : {"RELJOIN_THREADS=1", "RELJOIN_THREADS=3"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    writeFiles(dir);
    writeFile(dir / "output.csv", kOld);
    ASSERT_EQ(mkfifo((dir / "gate").c_str(), 0600), 0);
    // Cut to its first page: the header and a few records stay.
    const pid_t helper =
        fault::shellAtTheGate(dir, "truncate -s 4096 right.csv && touch -d '+1 hour' right.csv");
    ASSERT_GT(helper, 0);
    RunSetup setup;
    setup.killAfterMs = 60000;
    // Morsels of the program's own size: with a few bytes each, a run of
    // so many rows would take minutes.
    const std::vector<std::string> args = {
        threads,
        "RELJOIN_TEST_MORSEL_BYTES=0",
        std::string("RELJOIN_TEST_STEP_GATE=") + GetParam() + ":gate",
        fault::kProgram,
        "--from-csv",
        "left.csv",
        "right.csv",
        "output.csv",
    };
    ProgramRun run = runProgram("/usr/bin/env", args, dir.path(), setup);
    int helperStatus = -1;
    waitpid(helper, &helperStatus, 0);
    ASSERT_EQ(helperStatus, 0) << "the file was not changed at the gate";

    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "reljoin: input file 'right.csv' changed while it was read\n");
    std::string output;
    ASSERT_TRUE(readFile(dir / "output.csv", output));
    EXPECT_EQ(output, kOld);
    EXPECT_EQ(namesIn(dir.path()), "gate left.csv output.csv right.csv")
        << "a file was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, ChangedCsvTest, testing::Values("parsing", "rows"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
