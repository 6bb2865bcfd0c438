#include "e2e/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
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
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/reljoin-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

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

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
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
  const bool watched = !setup.signalAfter.empty();
  int outPipe[2] = {-1, -1};
  if ((watched || setup.brokenPipe) && pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  if (setup.brokenPipe) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = outPipe[1] >= 0 ? outPipe[1]
              : !setup.stdoutFile.empty()
                  ? open(setup.stdoutFile.c_str(), O_WRONLY)
                  : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (outPipe[0] >= 0) close(outPipe[0]);
    signal(SIGPIPE, setup.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (setup.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                   static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setup.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramRun run;
  if (outPipe[1] >= 0) close(outPipe[1]);
  if (outPipe[0] >= 0) {
    bool sent = false;
    char buf[4096];
    for (;;) {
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
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.status = statusOf(raw);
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
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (!setup.stdoutFile.empty()) {
      int out = open(setup.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(126);
    }
    if (setup.background) {
      // This process stays the terminal's foreground; the program runs in a
      // group of its own, and this process ends as it does.
      pid_t programPid = fork();
      if (programPid == 0) {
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
  bool ended = false;
  int raw = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (!typed && run.program.out.find(setup.waitFor) != std::string::npos) {
      tcgetattr(slave, &run.whileWaiting);
      if (write(master, setup.keys.data(), setup.keys.size()) < 0) break;
      typed = true;
    }
    // Once the program has ended, whatever it wrote is read without waiting.
    pollfd p{master, POLLIN, 0};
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
