// What the program asks of a POSIX system beside its files: the terminal,
// its own times, and fresh pages of memory.

#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/internal/memory_pages.h"
#include "platform/internal/process_times.h"
#include "platform/terminal.h"

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// A failed ioctl, as when standard error is no terminal, gives 0, so callers must take 0 as an
// unknown width.
int standardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Counts the CPU time of all the process's threads together, so it can grow faster than the clock
// on the wall.
double processCpuSeconds() {
  struct timespec t;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

unsigned long long peakMemoryBytes() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Linux counts it in KiB.
  return static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
}

// Resident less shared pages, in bytes: with 4096-byte pages, "2500 900 300" gives 600 * 4096 =
// 2457600. A failure gives 0.
unsigned long long privateMemoryBytes() {
  // statm: size, resident, shared (file pages among them), ... in pages.
  // Read with plain calls: this runs every millisecond while stats are on.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  // One byte stays free for the terminating zero, which stops the digit loops below.
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned long long fields[3] = {0, 0, 0};
  const char* p = text;
  for (unsigned long long& field : fields) {
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') field = field * 10 + static_cast<unsigned long long>(*p++ - '0');
  }
  const long page = sysconf(_SC_PAGESIZE);
  // The subtraction is unsigned and would wrap if the shared count were the larger.
  if (page <= 0 || fields[1] < fields[2]) return 0;
  return (fields[1] - fields[2]) * static_cast<unsigned long long>(page);
}

void* allocatePages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only a hint: the pages are usable whether or not the kernel follows it, so the result is
  // ignored.
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void freePages(void* p, size_t bytes) { munmap(p, bytes); }

namespace {

// Rounds up to whole pages: with 4096-byte pages 5000 becomes 8192, and 0 stays 0.
size_t pageRounded(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void* freshPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() {
  if (data_ != nullptr) munmap(data_, room_);
}

// On failure the block, its size and its contents stay as they were. On success the block may have
// moved, so pointers into it from before no longer hold.
bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  const size_t wanted = pageRounded(bytes);
  if (wanted == room_) {
    size_ = bytes;
    return true;
  }
  void* moved = nullptr;
  if (wanted == 0) {
    // moved stays null, so data_ becomes null below and the destructor unmaps nothing.
    munmap(data_, room_);
  } else if (data_ == nullptr) {
    moved = freshPages(wanted);
    if (moved == nullptr) return false;
  } else {
#ifdef MREMAP_MAYMOVE
    // Remaps the existing pages instead of copying their bytes, so old and new blocks never take
    // memory side by side.
    moved = mremap(data_, room_, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
#else
    // Without mremap the block is copied; only Linux is held to the bound.
    moved = freshPages(wanted);
    if (moved == nullptr) return false;
    std::memcpy(moved, data_, size_ < bytes ? size_ : bytes);
    munmap(data_, room_);
#endif
  }
#ifdef MADV_HUGEPAGE
  // room_ still holds the old size here, so only growth asks for huge pages; this must come before
  // room_ is updated.
  if (moved != nullptr && wanted > room_) madvise(moved, wanted, MADV_HUGEPAGE);
#endif
  data_ = static_cast<char*>(moved);
  room_ = wanted;
  size_ = bytes;
  return true;
}
