#ifndef RELJOIN_TESTS_E2E_RUN_PROGRAM_H_
#define RELJOIN_TESTS_E2E_RUN_PROGRAM_H_

#include <termios.h>

#include <functional>
#include <string>
#include <utility>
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

// How a run's process is set up beyond its arguments.
struct RunSetup {
  // Standard input comes from this file instead of /dev/null.
  std::string stdinFile;
  // Standard output goes to this file (for example /dev/full) instead of
  // being captured; or, with `brokenPipe`, into a pipe nobody reads from.
  std::string stdoutFile;
  // Standard error goes to this file (for example /dev/full) instead of
  // being captured.
  std::string stderrFile;
  bool brokenPipe = false;
  bool ignoreSigpipe = false;    // SIGPIPE ignored, as a shell's trap '' PIPE leaves it
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1 leaves it alone
  // Further limits of the system's (RLIMIT_AS, RLIMIT_STACK, RLIMIT_CPU,
  // RLIMIT_NPROC, ...), each set as both the soft and the hard limit, as
  // prlimit(1) would, but with no tool that a machine may lack.
  std::vector<std::pair<int, long long>> limits;
  bool unprivileged = false;  // run as the user nobody when the test runs as root
  // Once standard output has shown `signalAfter`, the program is sent
  // `signal`; standard output is then not read until the signal is sent, so
  // a program that writes more than a pipe holds cannot finish before it.
  std::string signalAfter;
  int signal = 0;
  // Or, once the program has reached the test gate `signalAtGate` (a FIFO
  // in the work folder that a RELJOIN_TEST_*_GATE setting names, see
  // src/platform/test_knobs.h), it is sent `signal` while it waits there;
  // the gate then opens, so that a program which the signal did not end
  // goes on. A program that ends without reaching the gate is waited for.
  std::string signalAtGate;
  // Called while the program waits at that gate, before the signal is sent:
  // a test's look at the files at that moment.
  std::function<void()> atGate;
  // A program that has not ended this many milliseconds after it started
  // is killed (status 137), so that a hang fails its test rather than
  // stall the suite. 0: no bound.
  long long killAfterMs = 0;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const RunSetup& setup);

// How runOnTerminal sets up the program's terminal and what it types.
struct TerminalSetup {
  // `keys` are typed once the terminal has shown `waitFor`; nothing is typed
  // when `waitFor` is empty.
  std::string waitFor;
  std::string keys;
  // Standard output goes to this file (in the work folder) instead of the
  // terminal.
  std::string stdoutFile;
  // The program runs in a process group of its own, in the background.
  bool background = false;
  // The program runs as a job of a shell with job control: in a process
  // group of its own, the terminal's foreground. When it stops, the shell
  // takes the terminal back, shows "<stopped echo=E lines=L>" (E and L 1
  // or 0: whether the terminal echoes and reads whole lines), puts back its
  // own settings, and resumes the job in the foreground, as `fg` does.
  bool jobControl = false;
  // Typed once the terminal has shown `thenWaitFor` after `keys` and is back
  // in key mode (no echo).
  std::string thenWaitFor;
  std::string thenKeys;
  // The terminal's width; 0 leaves it unknown, as a bare pseudo-terminal's.
  int columns = 0;
};

// What a run on a terminal gave.
struct TerminalRun {
  ProgramRun program;      // `out` holds everything the terminal showed
  termios before{};        // the terminal's settings before the run
  termios whileWaiting{};  // when `waitFor` had shown
  termios after{};         // after the program ended
  std::string unread;      // what was typed and the program did not read
};

// Runs `program` with standard input, output and error on a new
// pseudo-terminal, whose foreground process it is (unless `background`).
// A program that has not ended 20 seconds after it started is killed.
TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, const TerminalSetup& setup);

// As above; gives only the ProgramRun.
ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::string& waitFor,
                         const std::string& keys);

// The full path of the program `name` as a shell finds it through PATH, or
// "" when no folder of PATH holds one. A test that needs a tool which a
// machine may lack (one from outside the packages that the README names)
// looks it up here and skips when it is missing.
std::string findOnPath(const std::string& name);

// True when two terminal settings are equal in every flag and control
// character.
bool sameSettings(const termios& a, const termios& b);

// Whole-file helpers; readFile gives false when the file cannot be read.
bool readFile(const std::string& path, std::string& bytes);
void writeFile(const std::string& path, const std::string& bytes);

// A new empty folder under the system's temporary folder.
std::string makeTempDir();

// The program to run as the user nobody: when the test runs as root, a copy
// of `program` in a folder of its own that every user may enter (the build
// folder may be one that nobody can reach, such as a clone in /root), made
// once and removed when the tests end; otherwise `program` itself.
const std::string& runnableByNobody(const std::string& program);

// The names of the folders in `dir`, sorted; hidden ones are left out.
std::vector<std::string> subfolderNames(const std::string& dir);

// The pieces of `text` between its `separator`s; a last piece without one
// after it counts, an empty text has none.
std::vector<std::string> splitOn(const std::string& text, char separator);

// The text's lines without their line feeds; a last line without one counts.
inline std::vector<std::string> splitLines(const std::string& text) { return splitOn(text, '\n'); }

#endif  // RELJOIN_TESTS_E2E_RUN_PROGRAM_H_
