/*
 * Checks parseCommandLine on argument lists without the program's name, so the positions it
 * reports count from 0 at the first argument. The calls with --from-csv go through one table and
 * one loop; the other tests check the two-file call and the argument that an error points to.
 */
#include "command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Gives a braced list the vector type that parseCommandLine takes. The views point at string
// literals, so they stay valid after the list is gone.
std::vector<std::string_view> words(std::initializer_list<std::string_view> list) { return list; }

// What a call asks for, the --from-csv mode's files and delimiter among it.
TEST(CommandLine, FromCsvCalls) {
  const struct {
    std::vector<std::string_view> args;
    Request request;
    // Positions in `args`, with options counted too: in the ";" row the option takes 0, its value
    // 1 and 2, so file "a" is 3 and the output 4.
    std::vector<size_t> files;
    size_t output;
    // A comma is expected where the call gives no delimiter. A backslash followed by t, and a real
    // tab, both come out as a tab.
    char delimiter;
  } cases[] = {
      {words({"--from-csv", "a.csv", "out"}), Request::kRun, {1}, 2, ','},
      {words({"--from-csv", "a.csv", "b.csv", "c.csv", "-"}), Request::kRun, {1, 2, 3}, 4, ','},
      {words({"--from-csv", "--delimiter", ";", "a", "o"}), Request::kRun, {3}, 4, ';'},
      {words({"--delimiter=\\t", "--from-csv", "a", "o"}), Request::kRun, {2}, 3, '\t'},
      {words({"--from-csv", "--delimiter", "\t", "a", "o"}), Request::kRun, {3}, 4, '\t'},
      {words({"--from-csv", "--csv", "-", "b", "o"}), Request::kRun, {2, 3}, 4, ','},
      // The files' names are names, even where they look like options.
      {words({"--from-csv", "--", "--x", "o"}), Request::kRun, {2}, 3, ','},
      {words({"--from-csv", "a", "--delimiter", "o"}), Request::kRun, {1, 2}, 3, ','},
      {words({"--from-csv", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "-", "-", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--result", "a", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--delimiter", "ab", "a", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--delimiter", "\"", "a", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--delimiter=", "a", "o"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--delimiter"}), Request::kWrongUse, {}, 0, ','},
      {words({"--delimiter", ";", "in", "out"}), Request::kWrongUse, {}, 0, ','},
      {words({"--from-csv", "--help"}), Request::kHelp, {}, 0, ','},
      {words({"--from-csv", "--delim", "a", "o"}), Request::kUnknownOption, {}, 0, ','},
  };
  for (const auto& c : cases) {
    std::string call;
    for (std::string_view arg : c.args) call += std::string(arg) + " ";
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.request, c.request) << call;
    // A call that does not run has only its request checked; the other columns of its row are
    // fillers.
    if (c.request != Request::kRun) continue;
    EXPECT_TRUE(line.fromCsv) << call;
    // Expected of each running row, though just one of them also passes --csv.
    EXPECT_EQ(line.form, OutputForm::kCsv) << call;
    EXPECT_EQ(line.files, c.files) << call;
    EXPECT_EQ(line.output, c.output) << call;
    EXPECT_EQ(line.delimiter, c.delimiter) << call;
  }
}

// The two-file call is as it was: the files' positions, and no --from-csv.
TEST(CommandLine, TwoFileCallsStay) {
  const CommandLine plain = parseCommandLine(words({"in", "out"}));
  EXPECT_EQ(plain.request, Request::kRun);
  EXPECT_FALSE(plain.fromCsv);
  EXPECT_EQ(plain.input, 0u);
  EXPECT_EQ(plain.output, 1u);
  EXPECT_EQ(plain.form, OutputForm::kTranscript);
  EXPECT_EQ(parseCommandLine(words({"--csv", "in", "out"})).form, OutputForm::kCsv);
  EXPECT_EQ(parseCommandLine(words({"a", "b", "c"})).request, Request::kWrongCount);
  // The start of an option's name is not taken as short for it.
  EXPECT_EQ(parseCommandLine(words({"--from", "a", "b"})).request, Request::kUnknownOption);
}

// A wrong delimiter is quoted from the argument that gave it, which the
// driver shows as the console can.
TEST(CommandLine, WrongDelimiterNamesItsArgument) {
  // The value is a word of its own here, at 2; in the next call it is part of the option's word,
  // at 1.
  EXPECT_EQ(parseCommandLine(words({"--from-csv", "--delimiter", "ab", "a", "o"})).argument, 2u);
  EXPECT_EQ(parseCommandLine(words({"--from-csv", "--delimiter=ab", "a", "o"})).argument, 1u);
  EXPECT_EQ(parseCommandLine(words({"--from-csv", "o"})).argument, CommandLine::kNoArgument);
}

}  // namespace
