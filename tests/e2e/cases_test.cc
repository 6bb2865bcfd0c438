// Runs every case folder under e2e/cases. A folder holds:
//   input            bytes of the input file, written to input.txt (optional)
//   args             the arguments, one per line (default: input.txt, output.txt)
//   stdin            bytes of standard input (optional; absent: /dev/null)
//   output.before    content of output.txt before the run (optional)
//   setup.sh         run by sh in the work folder before the program (optional)
//   expected_stdout  exact standard output
//   expected_stderr  exact standard error (absent: must be empty)
//   expected_status  exit status (absent: 0)
//   expected_output  exact content of output.txt afterwards; absent: output.txt
//                    must equal output.before, or not exist when that is absent
// The program runs in a fresh work folder.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const std::string kCases = RELJOIN_CASES_DIR;

bool has(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string fileOr(const std::string& path, const std::string& otherwise) {
  std::string bytes;
  return readFile(path, bytes) ? bytes : otherwise;
}

class Case : public testing::TestWithParam<std::string> {};

TEST_P(Case, MatchesExpectedBytes) {
  const std::string folder = kCases + "/" + GetParam();
  const std::string work = makeTempDir();
  std::string bytes;
  if (readFile(folder + "/input", bytes)) writeFile(work + "/input.txt", bytes);
  const bool hadOutput = readFile(folder + "/output.before", bytes);
  if (hadOutput) writeFile(work + "/output.txt", bytes);
  if (has(folder + "/setup.sh")) {
    std::string command = "cd '" + work + "' && sh '" + folder + "/setup.sh'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "setup.sh failed";
  }

  std::vector<std::string> args = splitLines(fileOr(folder + "/args", "input.txt\noutput.txt\n"));
  RunSetup setup;
  if (has(folder + "/stdin")) setup.stdinFile = folder + "/stdin";
  ProgramRun run = runProgram(RELJOIN_BINARY, args, work, setup);

  EXPECT_EQ(run.status, std::stoi(fileOr(folder + "/expected_status", "0")));
  EXPECT_EQ(run.out, fileOr(folder + "/expected_stdout", ""));
  EXPECT_EQ(run.err, fileOr(folder + "/expected_stderr", ""));
  std::string output;
  const bool hasOutput = readFile(work + "/output.txt", output);
  if (has(folder + "/expected_output")) {
    EXPECT_TRUE(hasOutput) << "output.txt missing";
    EXPECT_EQ(output, fileOr(folder + "/expected_output", ""));
  } else if (hadOutput) {
    EXPECT_EQ(output, fileOr(folder + "/output.before", "")) << "output.txt was changed";
  } else {
    EXPECT_FALSE(has(work + "/output.txt")) << "output.txt was created";
  }
  std::string cleanup = "chmod -R u+rwx '" + work + "' 2>/dev/null; rm -rf '" + work + "'";
  std::system(cleanup.c_str());
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, testing::ValuesIn(subfolderNames(kCases)), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Case);

}  // namespace
