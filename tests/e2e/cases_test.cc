// Runs every case folder under e2e/cases, laid out as e2e/case_files.txt
// says, which names each file of a case and what its absence stands for.

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const std::string kCases = RELJOIN_CASES_DIR;
const std::string kCaseFiles = kCases + "/../case_files.txt";

// True for a folder as well as a file. stat follows symbolic links, so a link whose target is gone
// counts as absent.
bool has(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A file that cannot be read is treated like one that is absent.
std::string fileOr(const std::string& path, const std::string& otherwise) {
  std::string bytes;
  return readFile(path, bytes) ? bytes : otherwise;
}

// The KEY=VALUE lines of case_files.txt; empty when it cannot be read.
std::map<std::string, std::string> readCaseFiles() {
  std::map<std::string, std::string> table;
  std::string text;
  if (!readFile(kCaseFiles, text)) return table;
  for (const std::string& line : splitLines(text)) {
    const size_t equals = line.find('=');
    // The split is at the first `=`, so a value may itself hold one; when a key comes twice, the
    // later line wins.
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    table[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return table;
}

// The value of `key` in case_files.txt; a key that it lacks fails the test
// that asks.
const std::string& caseFile(const std::string& key) {
  // Read once, at the first call. The map is constant from then on, so the references handed out
  // stay valid.
  static const std::map<std::string, std::string> table = readCaseFiles();
  auto found = table.find(key);
  if (found == table.end()) throw std::runtime_error(kCaseFiles + " gives no " + key);
  return found->second;
}

// The names of the files in `dir` that do not start with ".".
std::vector<std::string> fileNames(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives no names, so a case without a `files` folder simply
  // copies nothing. The order is readdir's, which is not sorted.
  if (DIR* folder = opendir(dir.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name[0] != '.') names.push_back(name);
    }
    closedir(folder);
  }
  return names;
}

// A folder that holds no case would let every run below vanish unnoticed.
TEST(Cases, AreFound) {
  EXPECT_TRUE(has(kCaseFiles)) << kCaseFiles;
  EXPECT_FALSE(subfolderNames(kCases).empty()) << "no case in " << kCases;
}

class Case : public testing::TestWithParam<std::string> {};

TEST_P(Case, MatchesExpectedBytes) {
  const std::string folder = kCases + "/" + GetParam();
  // Turns a key of case_files.txt into the path of that file in this case's folder.
  const auto path = [&](const char* key) { return folder + "/" + caseFile(key); };
  // A file of a kind that this runner does not know would go unread.
  const char* const kKeys[] = {
      "input", "files",           "output_before",   "setup",           "args",
      "stdin", "expected_stdout", "expected_stderr", "expected_status", "expected_output"};
  for (const std::string& name : fileNames(folder)) {
    bool known = false;
    for (const char* key : kKeys) known = known || name == caseFile(key);
    EXPECT_TRUE(known) << name << " is no file that " << kCaseFiles << " names";
  }

  std::string status = fileOr(path("expected_status"), caseFile("status_default"));
  // One final line feed is dropped, so `2` with its line end reads as 2. A sign, a blank or a
  // second line fails the check below, before a work folder is made.
  if (!status.empty() && status.back() == '\n') status.pop_back();
  ASSERT_TRUE(!status.empty() && status.find_first_not_of("0123456789") == std::string::npos)
      << caseFile("expected_status") << " holds no status: " << status;

  const std::string work = makeTempDir();
  const std::string input = work + "/" + caseFile("input_as");
  const std::string outputFile = work + "/" + caseFile("output_as");

  std::string bytes;
  // A case without an input file gets none here, so the program can be run on a missing input.
  if (readFile(path("input"), bytes)) writeFile(input, bytes);
  for (const std::string& name : fileNames(path("files"))) {
    ASSERT_TRUE(readFile(path("files") + "/" + name, bytes)) << caseFile("files") << "/" << name;
    writeFile(work + "/" + name, bytes);
  }
  // Remembered for the end of the test, where the output must still hold these bytes if the case
  // expects no other.
  const bool hadOutput = readFile(path("output_before"), bytes);
  if (hadOutput) writeFile(outputFile, bytes);
  if (has(path("setup"))) {
    // The script stays in the case folder but runs inside the work folder, after the copies above,
    // so it can alter what they put there.
    std::string command = "cd '" + work + "' && sh '" + path("setup") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << caseFile("setup") << " failed";
  }

  // An args file holds one argument per line, so an argument may contain blanks; the default is
  // split at blanks.
  std::vector<std::string> args = has(path("args")) ? splitLines(fileOr(path("args"), ""))
                                                    : splitOn(caseFile("args_default"), ' ');
  RunSetup setup;
  if (has(path("stdin"))) setup.stdinFile = path("stdin");
  ProgramRun run = runProgram(RELJOIN_BINARY, args, work, setup);

  EXPECT_EQ(run.status, std::stoi(status));
  EXPECT_EQ(run.out, fileOr(path("expected_stdout"), ""));
  EXPECT_EQ(run.err, fileOr(path("expected_stderr"), ""));
  std::string output;
  const bool hasOutput = readFile(outputFile, output);
  // The order of these branches matters: a case with both `expected_output` and `output_before`
  // wants the old bytes replaced. With `output_before` alone they must survive the run, and with
  // neither the run must leave no output file.
  if (has(path("expected_output"))) {
    EXPECT_TRUE(hasOutput) << caseFile("output_as") << " missing";
    EXPECT_EQ(output, fileOr(path("expected_output"), ""));
  } else if (hadOutput) {
    EXPECT_EQ(output, fileOr(path("output_before"), "")) << caseFile("output_as") << " was changed";
  } else {
    EXPECT_FALSE(has(outputFile)) << caseFile("output_as") << " was created";
  }
  // Permissions come back first, because rm cannot empty a folder that a setup script made
  // unwritable. The `;` lets rm run even if chmod fails.
  std::string cleanup = "chmod -R u+rwx '" + work + "' 2>/dev/null; rm -rf '" + work + "'";
  std::system(cleanup.c_str());
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique, so
// folders `a-b` and `a_b` would clash, both giving `a_b`.
std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The folders are listed when the test program runs, so a new case needs a folder but no change
// here.
INSTANTIATE_TEST_SUITE_P(Cases, Case, testing::ValuesIn(subfolderNames(kCases)), caseName);

}  // namespace
