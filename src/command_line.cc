/*
 * Turns the command-line arguments into a CommandLine value that says which request was made, and
 * builds the fixed texts and message lines that go with it. Parsing reads options from the left
 * until the first file argument or "--", then assigns the remaining arguments by position, with a
 * separate path for CSV input. Files are recorded as indexes into the argument list, not as copied
 * names, so a caller needs the same list to turn them back into text. Nothing here prints or opens
 * a file: errors come back as a request kind with a message or an index. Apart from one
 * environment lookup, the functions depend on their parameters and on build-time constants alone.
 */
#include "command_line.h"

#include <cstdlib>
#include <optional>
#include <utility>

#ifndef RELJOIN_VERSION
#error "RELJOIN_VERSION is set by the build"
#endif

namespace {

constexpr std::string_view kDelimiterOption = "--delimiter";
// The trailing '=' is part of the prefix, so "--delimiterX" matches neither spelling and ends up
// as an unknown option.
constexpr std::string_view kDelimiterIs = "--delimiter=";

// The delimiter that `value` names: one byte, or the two characters \t for a
// tab, which a command line holds less easily. A double quote and the line
// ends cannot separate fields.
std::optional<char> delimiterNamed(std::string_view value) {
  // Tested before the length, because this spelling is two characters and would fail the one-byte
  // test below. An actual tab byte passes that test as well.
  if (value == "\\t") return '\t';
  // Counts bytes, not characters: an empty value fails, and so does a character that UTF-8 encodes
  // in two or more bytes.
  if (value.size() != 1) return std::nullopt;
  const char c = value[0];
  if (c == '"' || c == '\n' || c == '\r') return std::nullopt;
  return c;
}

// Starts from a fresh CommandLine, so options read before the mistake are dropped from the result.
CommandLine wrongUse(std::string problem) {
  CommandLine line;
  line.request = Request::kWrongUse;
  line.problem = std::move(problem);
  return line;
}

// The files of a --from-csv run, from position `first` on.
CommandLine csvFiles(CommandLine line, const std::vector<std::string_view>& args, size_t first) {
  // Sees only the form that the last of --result and --csv left behind, so "--result --csv
  // --from-csv" passes while "--csv --result --from-csv" is refused.
  if (line.form == OutputForm::kResultBlock) {
    return wrongUse("--result asks for a result block, and --from-csv writes CSV");
  }
  if (args.size() < first + 2) return wrongUse("--from-csv needs at least one FILE, then OUTPUT");
  size_t standardInputs = 0;
  // Stops one short of the end because the last argument is OUTPUT. For "--from-csv a b out",
  // first is 1, files becomes 1 and 2, and output is 3. A "-" as OUTPUT is therefore not counted
  // as a standard input.
  for (size_t i = first; i + 1 < args.size(); ++i) {
    if (args[i] == kStandardStream) ++standardInputs;
    line.files.push_back(i);
  }
  if (standardInputs > 1) return wrongUse("standard input (-) can be only one of the FILEs");
  line.request = Request::kRun;
  line.form = OutputForm::kCsv;
  line.output = args.size() - 1;
  return line;
}

}  // namespace

// Expects args without the program name, since position 0 is already read as an option or a file.
// The first decisive argument wins: --help returns at once, even if a wrong option follows it, but
// a wrong option before it is reported instead.
CommandLine parseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  bool delimiterGiven = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Steps past the "--" itself, so whatever follows counts as a file even if it starts with a
    // dash. When "--" comes last, i equals args.size() and no files remain.
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" and an empty argument are files, not options. Since the loop ends at the first
    // file, an option written after it is taken as a file too.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--help" || arg == "-h") {
      line.request = Request::kHelp;
      return line;
    }
    if (arg == "--version") {
      line.request = Request::kVersion;
      return line;
    }
    if (arg == "--result") {
      line.form = OutputForm::kResultBlock;
    } else if (arg == "--csv") {
      line.form = OutputForm::kCsv;
    } else if (arg == "--from-csv") {
      line.fromCsv = true;
    } else if (arg == kDelimiterOption || arg.substr(0, kDelimiterIs.size()) == kDelimiterIs) {
      std::string_view value;
      if (arg != kDelimiterOption) {
        value = arg.substr(kDelimiterIs.size());
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like: "--delimiter --csv" reads "--csv" as the
        // value and refuses it for its length. Advancing i keeps the value from being parsed again
        // as an option.
        value = args[++i];
      } else {
        return wrongUse("--delimiter needs a value: one byte, or \\t for a tab");
      }
      const std::optional<char> delimiter = delimiterNamed(value);
      if (!delimiter) {
        CommandLine wrong = wrongUse(
            "--delimiter takes one byte, not a double quote or a line end, or \\t for a tab");
        // Points at the argument holding the bad value: the one after --delimiter, or the whole
        // "--delimiter=..." argument in the joined form.
        wrong.argument = i;
        return wrong;
      }
      line.delimiter = *delimiter;
      delimiterGiven = true;
    } else {
      line.request = Request::kUnknownOption;
      line.unknown = i;
      return line;
    }
  }
  // Checked only after the loop, because --from-csv may come after --delimiter.
  if (delimiterGiven && !line.fromCsv) {
    return wrongUse("--delimiter is the delimiter of the FILEs of --from-csv, which is not given");
  }
  if (line.fromCsv) return csvFiles(std::move(line), args, i);
  // The subtraction cannot wrap, as i is at most args.size() here. With any other number of files,
  // request keeps the value it has in a new CommandLine.
  if (args.size() - i != 2) return line;
  line.request = Request::kRun;
  line.input = i;
  line.output = i + 1;
  return line;
}

// The option rules, defaults and exit statuses are spelled out by hand, so a change to the parser
// needs a matching change here.
std::string helpText() {
  return "Usage: reljoin [OPTION]... INPUT OUTPUT\n"
         "  or:  reljoin --from-csv [--delimiter C] FILE... OUTPUT\n"
         "Evaluate the join query of INPUT and write OUTPUT: a transcript of INPUT\n"
         "followed by the result block, or with an option the result alone.\n"
         "With --from-csv, join the CSV files FILE... in the order given and write\n"
         "the result to OUTPUT as CSV.\n"
         "\n"
         "  INPUT   a text file: a query line such as q(R1,R2,R3), then one block per\n"
         "          relation: a header Name(attribute type, ...), one tuple per line,\n"
         "          an empty line. - reads standard input.\n"
         "  OUTPUT  the file to write: created, or replaced once it is complete. It\n"
         "          must not be INPUT. - writes standard output, which then gets\n"
         "          nothing else.\n"
         "\n"
         "The relations are combined from left to right: a natural join on the\n"
         "attribute names that they share, a Cartesian product where they share none.\n"
         "Standard output gets a fixed trace of the run; warnings about the input and\n"
         "errors go to standard error, each line starting with \"reljoin: \".\n"
         "\n"
         "Options, before INPUT:\n"
         "      --result   OUTPUT holds the result block alone: the line\n"
         "                 result(name type,...) and one line per tuple\n"
         "      --csv      OUTPUT holds the result as CSV (RFC 4180, but each line\n"
         "                 ends with LF alone): a header row of the attribute names,\n"
         "                 each once (the second \"a\" as \"a 2\"; \"\" when there are\n"
         "                 none), one row per tuple, a value in double quotes only\n"
         "                 where it holds a comma, a double quote, a CR or an LF\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             end the options: a file named -x is reached as -- -x\n"
         "                 or as ./-x, and a file named - as ./-\n"
         "      --from-csv each FILE is one relation, read as CSV (RFC 4180, CR LF or\n"
         "                 LF line ends): a header row of attribute names, then one\n"
         "                 record per tuple, its values the exact bytes; named after\n"
         "                 the file without its extension (- reads standard input,\n"
         "                 as 'stdin'). OUTPUT is written as with --csv, and\n"
         "                 standard output gets nothing but OUTPUT's bytes where\n"
         "                 OUTPUT is -\n"
         "      --delimiter C  the FILEs' delimiter, one byte (default ,); \\t for\n"
         "                 a tab\n"
         "Of --result and --csv the last one given counts; --from-csv takes no\n"
         "--result.\n"
         "\n"
         "Exit status:\n"
         "  0      OUTPUT is complete, with or without warnings\n"
         "  1      not exactly two files (with --from-csv: not one FILE and OUTPUT at\n"
         "         least), an unknown option, or an option used wrongly\n"
         "  2      INPUT cannot be read, OUTPUT cannot be written, memory ran out, or\n"
         "         standard output cannot be written\n"
         "  3      stopped by a signal once OUTPUT was complete: OUTPUT is complete,\n"
         "         and standard error says so where it can\n"
         "  128+N  ended by signal N before OUTPUT was complete: OUTPUT is as it was\n"
         "         before the run\n"
         "\n"
         "Environment:\n"
         "  RELJOIN_THREADS=N          use N threads, 1 to 256 (default: one per\n"
         "                             processor that the process may use)\n"
         "  RELJOIN_RESULT_OFFSET=1    once OUTPUT is complete, say on standard error\n"
         "                             at which byte of it the result begins\n"
         "  RELJOIN_STATS=1            after the run, say on standard error how long\n"
         "                             each phase took, the peak memory, and each\n"
         "                             join step's sides, shared attributes and rows\n"
         "\n"
         "Manual: man reljoin (in the Windows zip: reljoin.txt).\n";
}

// Joined by the preprocessor and compiler as adjacent literals, so RELJOIN_VERSION must expand to
// a quoted string.
std::string versionText() { return "reljoin " RELJOIN_VERSION "\n"; }

bool resultOffsetWanted() {
  const char* asked = std::getenv("RELJOIN_RESULT_OFFSET");
  // Unset, empty and exactly "0" mean no; any other value means yes, including "00" or "no".
  return asked != nullptr && *asked != '\0' && std::string_view(asked) != "0";
}

// Inserts the text as it is given, so any escaping of unprintable bytes has to happen before the
// call.
std::string unknownOptionLine(const std::string& shownOption) {
  return "reljoin: unknown option '" + shownOption + "'\n";
}

std::string resultOffsetLine(unsigned long long offset, const std::string& outputName) {
  return "reljoin: result block at byte " + std::to_string(offset) + " of output file '" +
         outputName + "'\n";
}
