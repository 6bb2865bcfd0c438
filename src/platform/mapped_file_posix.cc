#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/internal/input_watch.h"
#include "platform/internal/mapped_file.h"

namespace {

// A live mapping as the SIGBUS handler sees it. A slot is claimed through
// `taken`; `begin` is set last and cleared first, so the handler never
// reads a half-made slot.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<char*> begin{nullptr};  // where mmap put it: on a page's start
  std::atomic<size_t> length{0};
  std::atomic<bool> vanished{false};
  std::atomic<InputWatch*> watch{nullptr};
};

Slot gSlots[kMostMappedFiles];
uintptr_t gPageBytes = 4096;
struct sigaction gBefore;

// Zero pages at `at`, in place of what was mapped there. On Linux through
// the system call itself: ThreadSanitizer takes a mapping for a write of
// every byte, which the other threads that read the part that vanished
// would race with, where the system swaps the pages for every reader at
// once and each reads the file's bytes or zeros.
void* mapZeros(char* at, size_t length, int protection, int flags) {
  flags |= MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
#if defined(__linux__) && defined(SYS_mmap)
  // The system call answers the address as a number.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<void*>(syscall(SYS_mmap, at, length, protection, flags, -1, 0));
#else
  return mmap(at, length, protection, flags, -1, 0);
#endif
}

// Maps zero pages over the part of a live mapping from the page of `at` to
// its end, where the file behind it has vanished; false when `at` is in no
// live mapping. Async-signal-safe.
bool coverVanished(const void* at) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  for (Slot& slot : gSlots) {
    char* begin = slot.begin.load(std::memory_order_acquire);
    if (begin == nullptr) continue;
    const uintptr_t offset = address - reinterpret_cast<uintptr_t>(begin);
    const uintptr_t length = slot.length.load(std::memory_order_relaxed);
    // Below `begin`, the offset wraps around to more than any length.
    if (offset >= length) continue;
    const uintptr_t page = offset & ~(gPageBytes - 1);
    const uintptr_t pagesEnd = (length + gPageBytes - 1) & ~(gPageBytes - 1);
    // Writable like the mapping may be, and counted against no commit
    // limit; read-only where the system counts them all the same.
    void* zeros = mapZeros(begin + page, pagesEnd - page, PROT_READ | PROT_WRITE, MAP_NORESERVE);
    if (zeros == MAP_FAILED) zeros = mapZeros(begin + page, pagesEnd - page, PROT_READ, 0);
    if (zeros == MAP_FAILED) return false;
    slot.vanished.store(true, std::memory_order_relaxed);
    if (InputWatch* watch = slot.watch.load(std::memory_order_relaxed)) watch->markChanged();
    return true;
  }
  return false;
}

// A SIGBUS that no mapped input explains is met as it was before: by the
// handler from before, or by the default action once the faulting
// instruction runs again.
void onBusError(int signal, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code > 0 && coverVanished(info->si_addr)) return;
  if (gBefore.sa_flags & SA_SIGINFO) {
    gBefore.sa_sigaction(signal, info, context);
    return;
  }
  if (gBefore.sa_handler != SIG_DFL && gBefore.sa_handler != SIG_IGN) {
    gBefore.sa_handler(signal);
    return;
  }
  sigaction(signal, &gBefore, nullptr);
}

void installHandler() {
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) gPageBytes = static_cast<uintptr_t>(page);
  struct sigaction handler = {};
  handler.sa_sigaction = onBusError;
  handler.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&handler.sa_mask);
  sigaction(SIGBUS, &handler, &gBefore);
}

Slot* claimSlot() {
  for (Slot& slot : gSlots) {
    bool free = false;
    if (slot.taken.compare_exchange_strong(free, true)) return &slot;
  }
  return nullptr;
}

// The mapping, the descriptor it came from and how the file looked.
class MappedFile {
 public:
  MappedFile(Slot* slot, int fd, const struct stat& before)
      : slot_(slot), fd_(fd), before_(before) {}
  ~MappedFile() {
    slot_->begin.store(nullptr, std::memory_order_release);
    slot_->watch.store(nullptr, std::memory_order_relaxed);
    watch_.reset();
    if (data_ != nullptr) munmap(data_, length_);
    slot_->taken.store(false);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Read-only: a private mapping that may be written counts in full
  // against the memory that the system commits, which refuses a file
  // larger than memory and swap, although its pages are the file cache's
  // until written. Line-end folding asks for writes only where it has a
  // line end to fold (makeWritable).
  Status map() {
    length_ = static_cast<size_t>(before_.st_size);
    void* at = mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) return Status::Error(errno);
    data_ = static_cast<char*>(at);
    slot_->length.store(length_, std::memory_order_relaxed);
    slot_->vanished.store(false, std::memory_order_relaxed);
    watch_ = std::make_unique<InputWatch>([this] { return stillAsBefore(fd_, before_); });
    slot_->watch.store(watch_.get(), std::memory_order_relaxed);
    slot_->begin.store(data_, std::memory_order_release);
    return Status();
  }
  char* data() const { return data_; }
  size_t size() const { return length_; }
  bool makeWritable() const { return mprotect(data_, length_, PROT_READ | PROT_WRITE) == 0; }

  bool unchanged() const {
    return !slot_->vanished.load(std::memory_order_relaxed) && !watch_->changed() &&
           stillAsBefore(fd_, before_);
  }

 private:
  Slot* slot_;
  int fd_;
  struct stat before_;
  char* data_ = nullptr;
  size_t length_ = 0;
  std::unique_ptr<InputWatch> watch_;
};

}  // namespace

Status mapRegularFile(int fd, const struct stat& before, InputBytes& bytes) {
  if (before.st_size <= 0 || static_cast<unsigned long long>(before.st_size) > SIZE_MAX / 2) {
    return Status::Error(EFBIG);
  }
  static std::once_flag installed;
  std::call_once(installed, installHandler);
  Slot* slot = claimSlot();
  if (slot == nullptr) return Status::Error(ENFILE);
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    const Status failed = Status::Error(errno);
    slot->taken.store(false);
    return failed;
  }
  auto file = std::make_shared<MappedFile>(slot, own, before);
  if (Status mapped = file->map(); !mapped.ok()) return mapped;
  bytes.data = file->data();
  bytes.size = file->size();
  bytes.unchanged = [file] { return file->unchanged(); };
  bytes.makeWritable = [file] { return file->makeWritable(); };
  bytes.owner = std::move(file);
  return Status();
}
