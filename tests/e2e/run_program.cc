/*
 * Runs a program as a child process for an end-to-end test and gives back its output and how it
 * ended, with helpers for files, PATH and text. runProgram captures through files in a temporary
 * folder, or a pipe when the test must react to output; runOnTerminal holds a conversation over a
 * pseudo-terminal. In both, the forked child arranges its descriptors, folder and signals before
 * execv, and leaves with 126 when a checked step fails or 127 when execv does. The parent sends
 * its signals before it reaps the child, so the pid cannot have passed to another process.
 */
#include "e2e/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The array points into `program` and `args`, so both must outlive it. The casts only satisfy
// execv's signature, which does not change the strings.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits up to `ms` milliseconds for `pid` to end, then kills it. A system
// without pidfd_open has no bound.
void killAfter(pid_t pid, long long ms) {
  // The child is not yet reaped, so its pid is still its own even if it has ended; its pidfd is
  // then readable at once and poll returns without a wait.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;
  pollfd ended{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&ended, 1, static_cast<int>(ms))) < 0 && errno == EINTR) {
  }
  if (ready == 0) kill(pid, SIGKILL);
  close(fd);
}

// Folds both ways of ending into one number, as a shell does: exit 3 gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137.
int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// The test's side of a gate (test_knobs.h) for RunSetup::signalAtGate: the
// program's byte says that it waits at `gate`, and it gets `signal` there.
// A program that ends first, which its pidfd tells, is not waited for here.
// Gives the gate's descriptors, which stay open until the program ends: a
// program that goes on reads the byte that lets it pass from them.
std::vector<int> signalAtGate(const std::string& gate, pid_t pid, int signal,
                              const std::function<void()>& atGate) {
  // With O_NONBLOCK the open for reading succeeds before the program has opened its end; without
  // it the test would hang here if the program never came to the gate.
  const int reader = open(gate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) throw std::runtime_error("cannot open the gate " + gate);
  std::vector<int> kept = {reader};
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // revents starts at 0, so without a pidfd, when poll is given only the first entry, the test for
  // the program's end below stays false.
  pollfd watched[2] = {{reader, POLLIN, 0}, {ended, POLLIN, 0}};
  char byte = 0;
  for (;;) {
    const int ready = poll(watched, ended >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The end is looked at before the byte: a program that has already ended gets neither the
    // callback nor the signal.
    if (ready <= 0 || (watched[1].revents & POLLIN) != 0) break;
    if ((watched[0].revents & POLLIN) == 0) break;  // closed without its byte
    if (read(reader, &byte, 1) == 1) {
      if (atGate) atGate();
      // The signal goes out before the byte that opens the gate, so the program is still held when
      // it is sent.
      kill(pid, signal);
      // Never blocks, and lets the program's own open for reading return.
      const int writer = open(gate.c_str(), O_RDWR | O_CLOEXEC);
      if (writer >= 0) {
        static_cast<void>(write(writer, &byte, 1));
        kept.push_back(writer);
      }
      break;
    }
  }
  if (ended >= 0) close(ended);
  return kept;
}

}  // namespace

// When the file cannot be opened `bytes` keeps its old value. An empty file gives true and an
// empty string.
bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

// A failed open leaves the stream in a failed state that the write does not clear, so the one
// check afterwards covers it too.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// mkdtemp replaces the X's within `pattern` itself, which is why that string is the result. An
// empty TMPDIR counts as unset.
std::string makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/reljoin-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  size_t from = 0;
  for (;;) {
    // min turns "no further colon" into the end of the text. With "/a::/b" the rounds take 0 to 2
    // as "/a", 3 to 3 as the empty entry, and 4 to 6 as "/b", where colon equals the size and the
    // search ends.
    const size_t colon = std::min(folders.find(':', from), folders.size());
    // An empty entry stands for the current folder, as a shell reads it.
    std::string folder = folders.substr(from, colon - from);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat info;
    // A folder can pass the X_OK test as well, so only regular files count.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == folders.size()) return "";
    from = colon + 1;
  }
}

namespace {

// The copies that runnableByNobody made, removed with their folders when the
// test program ends.
class CopiesForNobody {
 public:
  // The file goes first, since rmdir removes only an empty folder. Forked children leave by _exit
  // or execv, neither of which runs this destructor, so they cannot delete the copies under the
  // test.
  ~CopiesForNobody() {
    for (const auto& [program, copy] : copies_) {
      unlink(copy.c_str());
      rmdir(copy.substr(0, copy.rfind('/')).c_str());
    }
  }
  const std::string& copyOf(const std::string& program) {
    auto found = copies_.find(program);
    if (found != copies_.end()) return found->second;
    const std::string dir = makeTempDir();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string copy = dir + "/" + program.substr(program.rfind('/') + 1);
    std::string bytes;
    if (!readFile(program, bytes)) throw std::runtime_error("cannot read " + program);
    writeFile(copy, bytes);
    // mkdtemp makes a folder that only its owner may enter, so the folder needs opening up as much
    // as the copy does.
    if (chmod(dir.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot open " + copy + " to every user");
    }
    // A map's elements stay in place as others are added, so references handed out earlier remain
    // valid.
    return copies_.emplace(program, copy).first->second;
  }

 private:
  std::map<std::string, std::string> copies_;
};

}  // namespace

// For a test that is not root the result refers to the caller's own string and lives only as long
// as that does.
const std::string& runnableByNobody(const std::string& program) {
  static CopiesForNobody copies;
  return geteuid() == 0 ? copies.copyOf(program) : program;
}

// stat follows symbolic links, so a link to a folder counts. A `dir` that cannot be opened gives
// an empty list.
std::vector<std::string> subfolderNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(dir.c_str())) {
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      struct stat info;
      if (name[0] != '.' && stat((dir + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        names.push_back(name);
      }
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Neighbouring separators give an empty piece, but a final one adds nothing: "a,,b," splits into
// "a", "" and "b", because `from` then equals the size.
std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(separator, from);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir) {
  return runProgram(program, args, workDir, RunSetup());
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const RunSetup& setup) {
  std::string dir = makeTempDir();
  std::string outPath = dir + "/stdout";
  std::string errPath = dir + "/stderr";
  std::vector<char*> argv = argvOf(program, args);
  // Chosen before the fork, so that the copy is recorded in the test's own process and reused by
  // later runs.
  const std::string& executed =
      setup.unprivileged && geteuid() == 0 ? runnableByNobody(program) : program;
  const bool watched = !setup.signalAfter.empty();
  int outPipe[2] = {-1, -1};
  if ((watched || setup.brokenPipe) && pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  // With the read end closed before the fork, no process holds it, and the program's first write
  // meets a broken pipe.
  if (setup.brokenPipe) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(setup.stdinFile.empty() ? "/dev/null" : setup.stdinFile.c_str(), O_RDONLY);
    int out = outPipe[1] >= 0 ? outPipe[1]
              : !setup.stdoutFile.empty()
                  ? open(setup.stdoutFile.c_str(), O_WRONLY)
                  : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = !setup.stderrFile.empty() ? open(setup.stderrFile.c_str(), O_WRONLY)
                                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The files are opened before chdir, so relative names in `setup` are resolved from the test's
    // folder, not from `workDir`.
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Were the program to keep this read end, it would count as a reader of its own output.
    if (outPipe[0] >= 0) close(outPipe[0]);
    // An ignored signal stays ignored across execv, so the default is set explicitly rather than
    // left to what the test inherited.
    signal(SIGPIPE, setup.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (setup.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                   static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Limits come before the change of user, since raising a hard limit takes privileges that
    // setuid gives up.
    for (const auto& [resource, value] : setup.limits) {
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setup.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    // argv[0] still names `program`, even when a copy of it is executed.
    execv(executed.c_str(), argv.data());
    _exit(127);
  }
  ProgramRun run;
  std::vector<int> gate;
  if (!setup.signalAtGate.empty()) {
    gate = signalAtGate(workDir + "/" + setup.signalAtGate, pid, setup.signal, setup.atGate);
  }
  // While the parent held this write end, the read loop below would never see the end of the
  // output.
  if (outPipe[1] >= 0) close(outPipe[1]);
  if (outPipe[0] >= 0) {
    bool sent = false;
    char buf[4096];
    for (;;) {
      // The search covers all output so far, so text split over two reads is still found. It comes
      // before the next read, which keeps a program with much left to write blocked on the full
      // pipe until the signal is sent.
      if (!sent && run.out.find(setup.signalAfter) != std::string::npos) {
        kill(pid, setup.signal);
        sent = true;
      }
      ssize_t got = read(outPipe[0], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      run.out.append(buf, static_cast<size_t>(got));
    }
    close(outPipe[0]);
  }
  if (setup.killAfterMs > 0) killAfter(pid, setup.killAfterMs);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.status = statusOf(raw);
  for (int fd : gate) close(fd);
  // In the other cases the output is already in run.out or went elsewhere, and outPath was never
  // created.
  if (!watched && !setup.brokenPipe && setup.stdoutFile.empty()) readFile(outPath, run.out);
  readFile(errPath, run.err);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  rmdir(dir.c_str());
  return run;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, const TerminalSetup& setup) {
  std::vector<char*> argv = argvOf(program, args);
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(setup.columns);
  size.ws_row = setup.columns > 0 ? 24 : 0;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  TerminalRun run;
  tcgetattr(slave, &run.before);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(master);
    // Only a session leader can take a controlling terminal, hence setsid first. Here chdir
    // precedes the opening of stdoutFile, so that name is relative to `workDir`.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (!setup.stdoutFile.empty()) {
      int out = open(setup.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(126);
    }
    if (setup.jobControl) {
      // A shell's part: the job in the foreground, and `fg` after each stop.
      signal(SIGTTOU, SIG_IGN);
      termios shellSettings{};
      tcgetattr(0, &shellSettings);
      pid_t job = fork();
      if (job == 0) {
        // The ignored SIGTTOU is for the shell's part alone, which changes the terminal from the
        // background; execv would pass it on to the program.
        signal(SIGTTOU, SIG_DFL);
        if (setpgid(0, 0) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
      }
      // Both processes set the group, so it exists before tcsetpgrp whichever of them runs first.
      setpgid(job, job);
      tcsetpgrp(0, job);
      int raw = 0;
      for (;;) {
        // WUNTRACED makes waitpid report a stop as well as an end.
        if (waitpid(job, &raw, WUNTRACED) < 0) {
          if (errno == EINTR) continue;
          _exit(126);
        }
        if (!WIFSTOPPED(raw)) break;
        tcsetpgrp(0, getpgrp());
        termios now{};
        tcgetattr(0, &now);
        const std::string shown = "<stopped echo=" + std::to_string((now.c_lflag & ECHO) ? 1 : 0) +
                                  " lines=" + std::to_string((now.c_lflag & ICANON) ? 1 : 0) + ">";
        if (write(1, shown.data(), shown.size()) < 0) _exit(126);
        // As a shell does, whatever the job left.
        tcsetattr(0, TCSANOW, &shellSettings);
        // The job gets the foreground before SIGCONT; resumed first, it could touch the terminal
        // from the background and be stopped again.
        tcsetpgrp(0, job);
        kill(-job, SIGCONT);
      }
      // A death by signal travels on as a plain exit status: SIGTERM (15) becomes 143 here, and
      // the parent's statusOf gives 143 again.
      _exit(statusOf(raw));
    }
    if (setup.background) {
      // This process stays the terminal's foreground; the program runs in a
      // group of its own, and this process ends as it does.
      pid_t programPid = fork();
      if (programPid == 0) {
        // The new group is never made the foreground one, which is what puts the program in the
        // background.
        if (setpgid(0, 0) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
      }
      int raw = 0;
      while (waitpid(programPid, &raw, 0) < 0 && errno == EINTR) {
      }
      _exit(statusOf(raw));
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  bool typed = setup.waitFor.empty();
  bool typedThen = setup.thenWaitFor.empty();
  // The second text is searched for only from here on, so a prompt shown before the first keys
  // cannot set off the second ones.
  size_t typedAt = 0;
  bool ended = false;
  int raw = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (!typed && run.program.out.find(setup.waitFor) != std::string::npos) {
      tcgetattr(slave, &run.whileWaiting);
      if (write(master, setup.keys.data(), setup.keys.size()) < 0) break;
      typed = true;
      typedAt = run.program.out.size();
    }
    // The second keys wait, as a person would, until the program has taken
    // the terminal back into key mode (no echo) after what it showed.
    termios current{};
    if (typed && !typedThen &&
        run.program.out.find(setup.thenWaitFor, typedAt) != std::string::npos &&
        tcgetattr(slave, &current) == 0 && (current.c_lflag & ECHO) == 0) {
      if (write(master, setup.thenKeys.data(), setup.thenKeys.size()) < 0) break;
      typedThen = true;
    }
    // Once the program has ended, whatever it wrote is read without waiting.
    pollfd p{master, POLLIN, 0};
    // The parent's own open `slave` keeps the terminal from hanging up when the program ends, so
    // the wait is cut into 50 ms rounds that return to waitpid and the settings check.
    int ready = poll(&p, 1, ended ? 0 : 50);
    if (ready > 0) {
      char buf[4096];
      ssize_t got = read(master, buf, sizeof buf);
      if (got > 0) {
        run.program.out.append(buf, static_cast<size_t>(got));
        continue;
      }
    }
    if (ended) break;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      ended = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      ended = true;
    }
  }
  run.program.status = statusOf(raw);
  tcgetattr(slave, &run.after);

  // Switched to raw input, the terminal hands over what nobody read.
  termios drain = run.after;
  cfmakeraw(&drain);
  drain.c_cc[VMIN] = 0;
  drain.c_cc[VTIME] = 0;
  // TCSANOW keeps the pending input, which TCSAFLUSH would discard. In line mode an unfinished
  // line would be held back; with VMIN and VTIME at 0, read hands it over and then gives 0 instead
  // of blocking.
  tcsetattr(slave, TCSANOW, &drain);
  char buf[256];
  ssize_t got;
  while ((got = read(slave, buf, sizeof buf)) > 0) run.unread.append(buf, static_cast<size_t>(got));
  close(slave);
  close(master);
  return run;
}

ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::string& waitFor,
                         const std::string& keys) {
  TerminalSetup setup;
  setup.waitFor = waitFor;
  setup.keys = keys;
  return runOnTerminal(program, args, workDir, setup).program;
}
