#ifndef RELJOIN_COMMAND_LINE_H_
#define RELJOIN_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/write_result.h"

// What the command line and the environment ask for.
//
// Options come first, GNU style: every argument from the first that does not
// start with '-' (a lone "-" among them, which names a standard stream) is a
// file name, and so is every argument after a "--". `--help`, `-h` and
// `--version` answer at once, whatever follows them; `--result` and `--csv`
// choose the output's form, the last of them counting. A file whose name
// starts with '-' is reached as ./-NAME, or after "--".
//
// `--from-csv` reads the relations from CSV files instead, FILE... OUTPUT
// (one FILE at least, standard input at most once), and writes the result
// as CSV; `--delimiter C` (or `--delimiter=C`) names the FILEs' delimiter:
// one byte, or `\t` for a tab.
enum class Request { kRun, kHelp, kVersion, kWrongCount, kUnknownOption, kWrongUse };

struct CommandLine {
  Request request = Request::kWrongCount;
  OutputForm form = OutputForm::kTranscript;
  // kRun: the positions of INPUT and OUTPUT among the arguments; with
  // fromCsv, `files` holds those of the FILEs, in order, instead of INPUT.
  size_t input = 0;
  size_t output = 0;
  bool fromCsv = false;
  char delimiter = ',';
  std::vector<size_t> files;
  // kUnknownOption: the position of the argument that is no option of this
  // program.
  size_t unknown = 0;
  // kWrongUse: what is wrong, for the line "reljoin: PROBLEM", and the
  // position of the argument that it is about, which the line then quotes
  // ("reljoin: PROBLEM: 'ARGUMENT'"), or kNoArgument.
  std::string problem;
  static constexpr size_t kNoArgument = ~size_t{0};
  size_t argument = kNoArgument;
};

CommandLine parseCommandLine(const std::vector<std::string_view>& args);

// The name that stands for standard input as INPUT and standard output as
// OUTPUT.
inline constexpr std::string_view kStandardStream = "-";

// The text of `reljoin --help`, line ends included.
std::string helpText();

// The text of `reljoin --version`: "reljoin VERSION" and a line end.
std::string versionText();

// True when the environment asks for the line that says where the result
// block begins: RELJOIN_RESULT_OFFSET is set, and neither empty nor "0".
bool resultOffsetWanted();

// That line, line end included, for the output file shown as `outputName`:
// "reljoin: result block at byte N of output file 'NAME'", N counting the
// bytes before the block's header line.
std::string resultOffsetLine(unsigned long long offset, const std::string& outputName);

// The line before the usage hint (console_texts.h) for an unknown option,
// line end included.
std::string unknownOptionLine(const std::string& shownOption);

#endif  // RELJOIN_COMMAND_LINE_H_
