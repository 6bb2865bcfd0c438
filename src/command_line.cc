#include "command_line.h"

#include <cstdlib>

#ifndef RELJOIN_VERSION
#error "RELJOIN_VERSION is set by the build"
#endif

Request requestOf(const std::vector<std::string_view>& args) {
  if (args.size() == 2) return Request::kRun;
  if (args.size() == 1) {
    if (args[0] == "--help" || args[0] == "-h") return Request::kHelp;
    if (args[0] == "--version") return Request::kVersion;
  }
  return Request::kWrongCount;
}

std::string helpText() {
  return "Usage: reljoin INPUT OUTPUT\n"
         "Evaluate the join query of INPUT and write OUTPUT: a transcript of INPUT\n"
         "followed by the result block.\n"
         "\n"
         "  INPUT   a text file: a query line such as q(R1,R2,R3), then one block per\n"
         "          relation: a header Name(attribute type, ...), one tuple per line,\n"
         "          an empty line. On Linux, /dev/stdin reads standard input.\n"
         "  OUTPUT  the file to write: created, or replaced once it is complete. It\n"
         "          must not be INPUT.\n"
         "\n"
         "The relations are combined from left to right: a natural join on the\n"
         "attribute names that they share, a Cartesian product where they share none.\n"
         "Standard output gets a fixed trace of the run; warnings about the input and\n"
         "errors go to standard error, each line starting with \"reljoin: \".\n"
         "\n"
         "Exit status:\n"
         "  0      OUTPUT is complete, with or without warnings\n"
         "  1      not exactly two arguments\n"
         "  2      INPUT cannot be read, OUTPUT cannot be written, memory ran out, or\n"
         "         standard output cannot be written\n"
         "  128+N  ended by signal N; OUTPUT is as it was before the run (complete\n"
         "         when the signal came during the wait for a key at the end)\n"
         "\n"
         "Environment:\n"
         "  RELJOIN_THREADS=N          use N threads, 1 to 256 (default: one per\n"
         "                             processor that the process may use)\n"
         "  RELJOIN_RESULT_OFFSET=1    once OUTPUT is complete, say on standard error\n"
         "                             at which byte of it the result block begins\n"
         "  RELJOIN_STATS=1            after the run, say on standard error how long\n"
         "                             each phase took, and the peak memory\n"
         "\n"
         "Options, each only as the one argument:\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "A file named like an option is reached as ./--help.\n"
         "\n"
         "Manual: man reljoin (in the Windows zip: reljoin.txt).\n";
}

std::string versionText() { return "reljoin " RELJOIN_VERSION "\n"; }

bool resultOffsetWanted() {
  const char* asked = std::getenv("RELJOIN_RESULT_OFFSET");
  return asked != nullptr && *asked != '\0' && std::string_view(asked) != "0";
}

std::string resultOffsetLine(unsigned long long offset, const std::string& outputName) {
  return "reljoin: result block at byte " + std::to_string(offset) + " of output file '" +
         outputName + "'\n";
}
