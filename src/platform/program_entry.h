#ifndef RELJOIN_PLATFORM_PROGRAM_ENTRY_H_
#define RELJOIN_PLATFORM_PROGRAM_ENTRY_H_

#include <string>
#include <vector>

// One command-line argument.
struct ProgramArgument {
  // What the file functions of this folder open: the argument's own bytes on
  // POSIX; on Windows the UTF-8 form of the wide argument, which they turn
  // back into the wide name, so a name in any script opens.
  std::string path;
  // The argument as the console can show it: the same bytes on POSIX; on
  // Windows in the console's code page, with '?' for what it cannot show.
  std::string shown;
};

// The program itself. The system's entry point calls it once, after setting
// up the standard streams, with the arguments that follow the program's
// name, and ends the process with the status it gives.
int reljoinMain(const std::vector<ProgramArgument>& args);

#endif  // RELJOIN_PLATFORM_PROGRAM_ENTRY_H_
