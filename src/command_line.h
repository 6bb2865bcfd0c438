#ifndef RELJOIN_COMMAND_LINE_H_
#define RELJOIN_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

// What the command line asks for. Only a lone `--help`, `-h` or `--version`
// is an option: with two arguments every argument is a file name, and a file
// that is really named `--help` is reached alone as `./--help`.
enum class Request { kRun, kHelp, kVersion, kWrongCount };

Request requestOf(const std::vector<std::string_view>& args);

// The text of `reljoin --help`, line ends included.
std::string helpText();

// The text of `reljoin --version`: "reljoin VERSION" and a line end.
std::string versionText();

// The one line that a wrong argument count adds on standard error, after the
// fixed text on standard output, line end included.
inline constexpr char kUsageHint[] =
    "reljoin: usage: reljoin INPUT OUTPUT (reljoin --help for more)\n";

#endif  // RELJOIN_COMMAND_LINE_H_
