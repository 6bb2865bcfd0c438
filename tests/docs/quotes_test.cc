// Every block that a page copies from a file stays that file's text. A
// Markdown page marks each such block with a line
//   <!-- quoted from FILE -->            (the whole file), or
//   <!-- quoted from FILE, lines A-B --> (lines A to B, from 1)
// right before the block's opening fence, FILE a path from the top of the
// source tree; the man page does the same with a comment line
// `.\" quoted from ...` right before the block's `.EX`.

#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/doc_pages.h"
#include "e2e/run_program.h"

namespace {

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

TEST(Docs, QuotesAreVerbatim) {
  const std::regex marker(R"(<!-- quoted from (\S+?)(, lines (\d+)-(\d+))? -->)");
  std::map<std::string, int> quotes;
  for (const std::string& page : markdownPages()) {
    quotes[page] = checkQuotes(page, marker, "```", "```");
  }
  const std::regex manMarker(R"(\.\\" quoted from (\S+?)(, lines (\d+)-(\d+))?)");
  quotes["reljoin.1"] = checkQuotes("reljoin.1", manMarker, ".EX", ".EE");

  // The pages that show the program's own bytes: a marker that vanished
  // would let its block drift unseen.
  const std::map<std::string, int> least = {
      {"README.md", 3},          // the example's input, output file and console
      {"docs/output.md", 3},     // CSV in and out, the console
      {"docs/warnings.md", 20},  // an input and the lines it gives, for each kind
      {"docs/scripting.md", 5},  // every recipe
      {"reljoin.1", 2},
  };
  for (const auto& [page, count] : least) {
    EXPECT_GE(quotes[page], count) << page;
  }
}

}  // namespace
