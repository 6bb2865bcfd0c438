// The browser's build (web/build.sh): one run in a fresh instance of the
// program per page run, its files in the instance's memory, one thread, no
// signals and no terminal. What a POSIX system does otherwise is here in
// the browser's own form; the file calls, the input's reading and the
// status texts are the POSIX ones (files_posix.cc, input_file_posix.cc).

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/cpu_count.h"
#include "platform/internal/mapped_file.h"
#include "platform/internal/memory_pages.h"
#include "platform/internal/path_walk_posix.h"
#include "platform/internal/process_times.h"
#include "platform/internal/signal_cleanup.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/output_file.h"
#include "platform/pause.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/test_knobs.h"
#include "platform/thread_room.h"

// The page collects standard output and error byte by byte and shows them
// as text: neither is a terminal, so the bytes are the same as a native run
// that writes to a file.
bool standardOutputIsTerminal() { return false; }

bool standardErrorIsTerminal() { return false; }

int standardErrorColumns() { return 0; }

// A page has no terminal to wait at: the run ends at once, as it does
// wherever nobody can see the wait.
void pauseForKey(const char*) {}

// Nothing changes a terminal's settings here.
void restorePausedTerminal() {}

// A page's instance meets no signal: nothing ends it from outside but the
// page, and its standard output is no pipe that can close.
void installSignalHandling() {}

void noteOutputComplete(int, const std::string&) {}

// The browser build has no threads: they would need the page served with
// cross-origin isolation headers, which a plain static host does not send.
int usableProcessors() { return 1; }

// The browser build runs on one thread and has no address-space limit.
int threadsWithinAddressSpace(int threads) { return threads < 1 ? 1 : threads; }

// A page's instance has one thread, so its processor time is what clock()
// counts; the browser tells a page nothing of its memory's peak.
double processCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

unsigned long long peakMemoryBytes() { return 0; }

unsigned long long privateMemoryBytes() { return 0; }

// The instance has no /proc to tell its memory or limits: the system's
// count of available pages and the address-space limit are all there is,
// and no cgroup can kill it. The page's memory is its own: no margin.
MemoryRoom memoryRoom() {
  if (testKnobs().memoryBytes != 0) {
    const unsigned long long taken = takenFromBudget();
    const unsigned long long most = testKnobs().memoryBytes;
    return MemoryRoom{most > taken ? most - taken : 0, MemoryLimit::kSystem, 0, true};
  }
  MemoryRoom room;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    room = MemoryRoom{
        static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize),
        MemoryLimit::kSystem, 0, false};
  }
  const unsigned long long addressSpace = addressSpaceRoomBytes();
  if (addressSpace < room.bytes) {
    room = MemoryRoom{addressSpace, MemoryLimit::kAddressSpace, addressSpace, false};
  }
  return room;
}

unsigned long long availableMemoryBytes() { return memoryRoom().bytes; }

unsigned long long addressSpaceRoomBytes() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ~0ull;
  return limit.rlim_cur;
}

// WebAssembly's memory is one growing array with no pages to map: a large
// block comes from the heap like any other.
void* allocatePages(size_t bytes) { return std::calloc(bytes, 1); }

void freePages(void* p, size_t /*bytes*/) { std::free(p); }

// WebAssembly's memory is one array that only grows: the heap's realloc is
// as good as anything, and extends the block in place when it is the last.
GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() { std::free(data_); }

bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  if (bytes == 0) {
    std::free(data_);
    data_ = nullptr;
  } else {
    void* moved = std::realloc(data_, bytes);
    if (moved == nullptr) return false;
    data_ = static_cast<char*>(moved);
  }
  size_ = room_ = bytes;
  return true;
}

// The page's files live in the instance's memory, written by the page alone:
// no other user can plant a link there, so a plain open is the whole rule.
Status openForReading(const char* path, int* fd) {
  *fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return *fd < 0 ? Status::Error(errno) : Status();
}

// The browser's files live in memory already: they are read.
Status mapRegularFile(int, const struct stat&, InputBytes&) { return Status::Error(ENOSYS); }

// The page's output file lives in the memory of one run's instance, which
// the page creates afresh for every run: there is no earlier output to keep,
// no other user, and no owner, permission bits or links to carry over. So
// the file is written in place, and a run that fails removes it, leaving no
// output, as a failed run that would have made a new file does elsewhere.

// What the output file keeps here besides its descriptor: the name to
// remove when the run fails.
struct OutputFile::System {
  std::string target_;
};

OutputFile::OutputFile(bool unnamed) : unnamed_(unnamed), system_(std::make_unique<System>()) {}

OutputFile::~OutputFile() { discard(); }

Status OutputFile::open(const std::string& path, const std::vector<FileIdentity>& inputs) {
  // Memory makes no unnamed files; the page names its input and output
  // itself, never alike.
  static_cast<void>(unnamed_);
  inputs_ = inputs;
  system_->target_ = path;
  return openInPlace(path);
}

Status OutputFile::openStandardOutput(const std::vector<FileIdentity>& inputs) {
  inputs_ = inputs;
  // No name to remove when the run fails: the bytes have gone out already.
  system_->target_.clear();
  fd_ = dup(STDOUT_FILENO);
  if (fd_ < 0) return Status::Error(errno);
  mode_ = Mode::kInPlace;
  return Status();
}

Status OutputFile::putInPlace() { return Status(); }

void OutputFile::release() {
  // The instance's memory file system refuses no removal of a file that the
  // run itself made and holds.
  if (mode_ == Mode::kInPlace && !system_->target_.empty()) unlink(system_->target_.c_str());
}
