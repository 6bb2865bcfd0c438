// The bundled examples and the README that quotes them stay true to the
// program. Each folder under examples/ holds:
//   input.txt    the input file
//   output.txt   exactly the output file that `reljoin input.txt output.txt` writes
//   console.txt  exactly what that run writes on standard output
// and the run writes nothing on standard error and ends with status 0.
// The README marks every block that it copies from a file with a line
//   <!-- quoted from examples/FOLDER/FILE -->            (the whole file), or
//   <!-- quoted from examples/FOLDER/FILE, lines A-B --> (lines A to B, from 1)
// right before the block's opening fence; the man page does the same with a
// comment line `.\" quoted from ...` right before the block's `.EX`.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <regex>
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

// Checks every block of `doc` that a marker line matching `marker` introduces:
// the line after the marker is `open`, the block ends at a line `close`, and
// its lines must be those of the quoted file (or of its lines A-B). Gives the
// number of quotes found.
int checkQuotes(const std::string& doc, const std::regex& marker, const std::string& open,
                const std::string& close) {
  std::string text;
  if (!readFile(kSourceDir + "/" + doc, text)) {
    ADD_FAILURE() << "cannot read " << doc;
    return 0;
  }
  const std::vector<std::string> lines = splitLines(text);
  int quotes = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, marker)) continue;
    ++quotes;
    const std::string where = doc + " line " + std::to_string(i + 1);
    const std::string source = m[1];
    if (i + 1 >= lines.size() || lines[i + 1] != open) {
      ADD_FAILURE() << where << ": no " << open << " after the marker";
      continue;
    }
    std::vector<std::string> block;
    size_t j = i + 2;
    while (j < lines.size() && lines[j] != close) block.push_back(lines[j++]);
    if (j == lines.size()) {
      ADD_FAILURE() << where << ": block never closed";
      continue;
    }

    std::string bytes;
    if (!readFile(kSourceDir + "/" + source, bytes)) {
      ADD_FAILURE() << where << ": cannot read " << source;
      continue;
    }
    std::vector<std::string> expected = splitLines(bytes);
    for (std::string& line : expected) {
      // A quoted file with CR LF line ends shows as plain lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (m[2].matched) {
      const size_t first = std::stoul(m[3]);
      const size_t last = std::stoul(m[4]);
      if (first < 1 || first > last || last > expected.size()) {
        ADD_FAILURE() << where << ": no lines " << first << "-" << last << " in " << source;
        continue;
      }
      expected = std::vector<std::string>(expected.begin() + static_cast<std::ptrdiff_t>(first - 1),
                                          expected.begin() + static_cast<std::ptrdiff_t>(last));
    }
    EXPECT_EQ(block, expected) << where << " quotes " << source;
  }
  return quotes;
}

TEST(Docs, ReadmeQuotesTheExamplesVerbatim) {
  const std::regex marker(R"(<!-- quoted from (\S+?)(, lines (\d+)-(\d+))? -->)");
  EXPECT_GE(checkQuotes("README.md", marker, "```", "```"), 3);
}

TEST(Docs, ManPageQuotesTheExamplesVerbatim) {
  const std::regex marker(R"(\.\\" quoted from (\S+?)(, lines (\d+)-(\d+))?)");
  EXPECT_GE(checkQuotes("reljoin.1", marker, ".EX", ".EE"), 2);
}

}  // namespace
