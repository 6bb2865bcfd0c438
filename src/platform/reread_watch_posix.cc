#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/internal/signal_cleanup.h"
#include "platform/reread_watch.h"
#include "platform/shown_line.h"

namespace {

// The bytes that the process has read from the disk so far, its threads
// and its page faults' reads among them; 0 where the system does not count
// them.
unsigned long long bytesReadFromDisk() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_inblock < 0) return 0;
  return static_cast<unsigned long long>(usage.ru_inblock) * 512;
}

void writeAll(const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t done = ::write(STDERR_FILENO, p, left);
    if (done <= 0) return;
    p += done;
    left -= static_cast<size_t>(done);
  }
}

}  // namespace

struct RereadWatch::State {
  std::mutex mu;
  std::condition_variable wake;
  bool stopped = false;
  std::thread thread;
};

RereadWatch::RereadWatch(unsigned long long inputBytes,
                         const std::function<std::string(unsigned)>& message)
    : state_(new State) {
  if (inputBytes < kRereadLeastBytes) return;
  const unsigned long long before = bytesReadFromDisk();
  const unsigned long long most = inputBytes * kRereadTimes + kRereadSlackBytes;
  State* state = state_;
  try {
    state_->thread = std::thread([state, before, most, inputBytes, message] {
      std::unique_lock<std::mutex> lock(state->mu);
      while (!state->wake.wait_for(lock, std::chrono::milliseconds(100),
                                   [state] { return state->stopped; })) {
        const unsigned long long read = bytesReadFromDisk() - before;
        if (read <= most) continue;
        // Holding the lock, so that stop() cannot return meanwhile: the
        // output never takes the old one's place after this.
        const unsigned over = static_cast<unsigned>(read / inputBytes);
        const std::string line = "reljoin: " + message(over) + "\n";
        removeUnfinishedOutput();
        eraseShownLineForEnding();
        writeAll(line);
        _exit(2);
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the run goes unwatched, as it went before.
  }
}

void RereadWatch::stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stopped = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

RereadWatch::~RereadWatch() {
  stop();
  delete state_;
}
