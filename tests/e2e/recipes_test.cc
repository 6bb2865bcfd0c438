// Runs the shell recipes that the guide's "Using reljoin from scripts"
// (docs/scripting.md) quotes, as a user's script would run them: `sh recipe.sh` with the built
// reljoin first on PATH. Each folder under e2e/recipes holds recipe.sh and
// one folder per case:
//   input.txt        copied into the work folder (optional)
//   expected_stdout  exact standard output of the recipe
//   expected_stderr  exact standard error (absent: must be empty)
//   expected_status  exit status of the recipe (absent: 0)
// That page must quote every recipe.sh whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

const std::string kRecipes = std::string(RELJOIN_CASES_DIR) + "/../recipes";
const std::string kScriptingPage = std::string(RELJOIN_CASES_DIR) + "/../../../docs/scripting.md";

std::string fileOr(const std::string& path, const std::string& otherwise) {
  std::string bytes;
  return readFile(path, bytes) ? bytes : otherwise;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// "RECIPE/CASE" for every case folder of every recipe.
std::vector<std::string> recipeCases() {
  std::vector<std::string> all;
  for (const std::string& recipe : subfolderNames(kRecipes)) {
    for (const std::string& name : subfolderNames(kRecipes + "/" + recipe)) {
      all.push_back(recipe + "/" + name);
    }
  }
  return all;
}

// A folder that holds no recipe case would let every run below vanish
// unnoticed.
TEST(Recipes, AreFound) { EXPECT_FALSE(recipeCases().empty()) << "no recipe case in " << kRecipes; }

class Recipe : public testing::TestWithParam<std::string> {};

TEST_P(Recipe, GivesTheExpectedOutput) {
  const std::string folder = kRecipes + "/" + GetParam();
  const std::string script = folderOf(folder) + "/recipe.sh";
  const std::string work = makeTempDir();
  std::string input;
  if (readFile(folder + "/input.txt", input)) writeFile(work + "/input.txt", input);

  ProgramRun run = runProgram("/bin/sh",
                              {"-c", "PATH=\"$1:$PATH\"; export PATH; exec sh \"$2\"", "sh",
                               folderOf(RELJOIN_BINARY), script},
                              work);

  EXPECT_EQ(run.status, std::stoi(fileOr(folder + "/expected_status", "0")));
  EXPECT_EQ(run.out, fileOr(folder + "/expected_stdout", ""));
  EXPECT_EQ(run.err, fileOr(folder + "/expected_stderr", ""));
  std::system(("rm -rf '" + work + "'").c_str());
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Recipes, Recipe, testing::ValuesIn(recipeCases()), caseName);

TEST(Recipes, AreAllQuotedInTheGuide) {
  const std::vector<std::string> recipes = subfolderNames(kRecipes);
  EXPECT_GE(recipes.size(), 5u);
  std::string page;
  ASSERT_TRUE(readFile(kScriptingPage, page));
  for (const std::string& recipe : recipes) {
    const std::string marker = "<!-- quoted from tests/e2e/recipes/" + recipe + "/recipe.sh -->";
    EXPECT_NE(page.find(marker), std::string::npos)
        << kScriptingPage << " does not quote " << recipe;
  }
}

}  // namespace
