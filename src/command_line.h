#ifndef RELJOIN_COMMAND_LINE_H_
#define RELJOIN_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

// What the command line and the environment ask for. Only a lone `--help`, `-h` or `--version`
// is an option: with two arguments every argument is a file name, and a file
// that is really named `--help` is reached alone as `./--help`.
enum class Request { kRun, kHelp, kVersion, kWrongCount };

Request requestOf(const std::vector<std::string_view>& args);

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

// The one line that a wrong argument count adds on standard error, after the
// fixed text on standard output, line end included.
inline constexpr char kUsageHint[] =
    "reljoin: usage: reljoin INPUT OUTPUT (reljoin --help for more)\n";

#endif  // RELJOIN_COMMAND_LINE_H_
