// The bundled examples stay true to the program. Each folder under
// examples/ holds:
//   input.txt    the input file
//   output.txt   exactly the output file that `reljoin input.txt output.txt` writes
//   console.txt  exactly what that run writes on standard output
// and the run writes nothing on standard error and ends with status 0.
// The pages that quote them are checked in docs/quotes_test.cc.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const std::string kSourceDir = std::string(RELJOIN_CASES_DIR) + "/../../..";
const std::string kExamples = kSourceDir + "/examples";

TEST(Examples, AreFound) {
  // The README's first command runs this one.
  std::vector<std::string> names = subfolderNames(kExamples);
  EXPECT_NE(std::find(names.begin(), names.end(), "students"), names.end()) << kExamples;
  EXPECT_GE(names.size(), 3u);
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, GivesTheCheckedInOutputAndConsole) {
  const std::string folder = kExamples + "/" + GetParam();
  std::string input, expectedOutput, expectedConsole;
  ASSERT_TRUE(readFile(folder + "/input.txt", input)) << folder;
  ASSERT_TRUE(readFile(folder + "/output.txt", expectedOutput)) << folder;
  ASSERT_TRUE(readFile(folder + "/console.txt", expectedConsole)) << folder;

  const std::string work = makeTempDir();
  writeFile(work + "/input.txt", input);
  ProgramRun run = runProgram(RELJOIN_BINARY, {"input.txt", "output.txt"}, work);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expectedConsole);
  std::string output;
  EXPECT_TRUE(readFile(work + "/output.txt", output)) << "output.txt missing";
  EXPECT_EQ(output, expectedOutput);
  std::system(("rm -rf '" + work + "'").c_str());
}

std::string exampleName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(subfolderNames(kExamples)),
                         exampleName);

}  // namespace
