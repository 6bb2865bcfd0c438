#ifndef RELJOIN_TESTS_E2E_FAULT_HELPERS_H_
#define RELJOIN_TESTS_E2E_FAULT_HELPERS_H_

// Helpers shared by the fault tests (file_fault_test.cc, input_fault_test.cc,
// read_limits_test.cc, changed_input_test.cc, ...).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace fault {

inline const std::string kProgram = RELJOIN_BINARY;

// What a successful run writes on standard output (its input not a
// terminal): console line 1 naming `input`, the query's name, "Hello World",
// the pair trace lines, and the closing text.
inline std::string console(const std::string& input, const std::string& queryName,
                           const std::string& trace = "") {
  return "sikerult megnyitni a(z)" + input + " fajlt\n" + queryName + "\nHello World\n" + trace +
         " V:GE% ";
}

// A fresh folder that every user may enter and read, removed afterwards.
class WorkDir {
 public:
  WorkDir() : path_(makeTempDir()) { chmod(path_.c_str(), 0755); }
  ~WorkDir() {
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Runs shell commands in the folder (as the test's own user).
  void shell(const std::string& commands) const {
    std::string command = "cd '" + path_ + "' && " + commands;
    ASSERT_EQ(std::system(command.c_str()), 0) << commands;
  }

 private:
  std::string path_;
};

// Runs reljoin with `args` in `dir`. With `unprivileged`, and when the test
// runs as root (as CI does), it runs as the user nobody, so that file
// permissions really stop it.
inline ProgramRun runReljoin(const std::vector<std::string>& args, const WorkDir& dir,
                             bool unprivileged = false) {
  RunSetup setup;
  setup.unprivileged = unprivileged;
  return runProgram(kProgram, args, dir.path(), setup);
}

// Equality of two possibly huge byte strings, reporting only where they
// first differ.
inline testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t from = at > 30 ? at - 30 : 0;
  return testing::AssertionFailure()
         << "expected " << expected.size() << " bytes, got " << actual.size()
         << "; first difference at byte " << at << "\n  expected: \""
         << testing::PrintToString(std::string(expected.substr(from, 80))) << "\"\n  actual:   \""
         << testing::PrintToString(std::string(actual.substr(from, 80))) << "\"";
}

inline bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The test's side of a test gate (a FIFO named "gate" in `dir` that a
// RELJOIN_TEST_*_GATE setting names): a child process that waits until the
// run reaches the gate, calls act(), then lets the run go on. The child
// ends 0 when act() returned true.
template <typename Act>
pid_t atTheGate(const WorkDir& dir, Act act) {
  const pid_t helper = fork();
  if (helper != 0) return helper;
  char byte = 0;
  int fd = open((dir / "gate").c_str(), O_RDONLY);
  if (fd < 0 || read(fd, &byte, 1) != 1) _exit(1);
  close(fd);
  const bool done = act();
  fd = open((dir / "gate").c_str(), O_WRONLY);
  if (fd < 0 || write(fd, &byte, 1) != 1) _exit(1);
  close(fd);
  _exit(done ? 0 : 1);
}

// The same with shell commands run in `dir`, which must succeed.
inline pid_t shellAtTheGate(const WorkDir& dir, const std::string& commands) {
  return atTheGate(dir, [&] {
    const std::string shell = "cd '" + dir.path() + "' && " + commands;
    return std::system(shell.c_str()) == 0;
  });
}

// Every name in `folder`, hidden ones included, sorted, separated by blanks:
// what a failed run left beside its output.
inline std::string namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

}  // namespace fault

#endif  // RELJOIN_TESTS_E2E_FAULT_HELPERS_H_
