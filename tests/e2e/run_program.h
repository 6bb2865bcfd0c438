#ifndef RELJOIN_TESTS_E2E_RUN_PROGRAM_H_
#define RELJOIN_TESTS_E2E_RUN_PROGRAM_H_

#include <string>
#include <vector>

// What one run of a program gave.
struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number
};

// Runs `program` with `args` in `workDir`, standard input from /dev/null,
// and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir);

// As runProgram, but with standard input, output and error on a new
// pseudo-terminal; `keys` are typed once the terminal has shown `waitFor`.
// Gives everything the terminal showed in `out`.
ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::string& waitFor,
                         const std::string& keys);

// Whole-file helpers; readFile gives false when the file cannot be read.
bool readFile(const std::string& path, std::string& bytes);
void writeFile(const std::string& path, const std::string& bytes);

// A new empty folder under the system's temporary folder.
std::string makeTempDir();

// The names of the folders in `dir`, sorted; hidden ones are left out.
std::vector<std::string> subfolderNames(const std::string& dir);

// The text's lines without their line feeds; a last line without one counts.
std::vector<std::string> splitLines(const std::string& text);

#endif  // RELJOIN_TESTS_E2E_RUN_PROGRAM_H_
