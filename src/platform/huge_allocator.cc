#include "platform/huge_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/internal/memory_pages.h"
#include "platform/internal/process_times.h"
#include "platform/memory_budget.h"

namespace {

std::atomic<unsigned long long> budget{~0ull};
std::atomic<unsigned long long> taken{0};

// Where the room is followed: the blocks taken and the memory of the
// process's own when it began, against which the blocks' written pages
// show.
std::atomic<bool> following{false};
std::atomic<unsigned long long> takenAtFollow{0};
std::atomic<unsigned long long> privateAtFollow{0};

std::mutex refusalMu;
MemoryRefusal refusal;

void noteRefusal(const MemoryRefusal& r) {
  std::lock_guard<std::mutex> lock(refusalMu);
  refusal = r;
  refusal.any = true;
}

// What the blocks taken since the room was first followed have not yet
// written: the system counts a page once it is written, so the room that
// it tells still holds them.
unsigned long long unwrittenBytes(unsigned long long now) {
  const unsigned long long since = now - std::min(now, takenAtFollow.load());
  const unsigned long long own = privateMemoryBytes();
  const unsigned long long grown = own - std::min(own, privateAtFollow.load());
  return since > grown ? since - grown : 0;
}

// True when `bytes` more, `times` over, fit in the room as it is now.
bool fitsInRoom(size_t bytes, unsigned long long now, unsigned times) {
  const MemoryRoom room = memoryRoom();
  if (room.bytes == ~0ull) return true;
  const unsigned long long unwritten = room.countsTaken ? 0 : unwrittenBytes(now);
  const unsigned long long left = room.bytes - std::min(room.bytes, unwritten);
  if (bytes <= left / times) return true;
  MemoryRefusal r;
  r.asked = bytes;
  r.mayHold = now + left;
  r.room = room;
  noteRefusal(r);
  return false;
}

}  // namespace

void setLargeBlockBudget(unsigned long long bytes) { budget.store(bytes); }

void followMemoryRoom() {
  takenAtFollow.store(taken.load());
  privateAtFollow.store(privateMemoryBytes());
  following.store(true);
}

namespace {

bool take(size_t bytes, unsigned roomTimes) {
  const unsigned long long most = budget.load(std::memory_order_relaxed);
  unsigned long long now = taken.load(std::memory_order_relaxed);
  if (bytes >= kRoomCheckBytes && following.load(std::memory_order_relaxed) &&
      !fitsInRoom(bytes, now, roomTimes)) {
    return false;
  }
  do {
    if (bytes > most || now > most - bytes) {
      MemoryRefusal r;
      r.asked = bytes;
      r.mayHold = most;
      noteRefusal(r);
      return false;
    }
  } while (!taken.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

}  // namespace

bool takeFromBudget(size_t bytes) { return take(bytes, 1); }

bool takeStepFromBudget(size_t bytes) { return take(bytes, 2); }

void giveBackToBudget(size_t bytes) { taken.fetch_sub(bytes, std::memory_order_relaxed); }

unsigned long long takenFromBudget() { return taken.load(std::memory_order_relaxed); }

MemoryRefusal lastMemoryRefusal() {
  std::lock_guard<std::mutex> lock(refusalMu);
  return refusal;
}

void noteSystemRefusal(size_t bytes) {
  MemoryRefusal r;
  r.refusedBySystem = true;
  r.asked = bytes;
  r.mayHold = takenFromBudget();
  noteRefusal(r);
}

namespace {

constexpr size_t kMapped = kMappedBlockBytes;

size_t counted(size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Large blocks given back are kept for the next large request that they
// fit: a second index built in one run then writes to pages that are
// already there instead of fresh ones, whose first touch is slow.
class BlockCache {
 public:
  void* take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < kept_.size(); ++i) {
      Block b = kept_[i];
      // Not much larger than asked for, or the memory would sit unused.
      if (b.size >= bytes && b.size - bytes <= bytes / 2) {
        kept_.erase(kept_.begin() + static_cast<long>(i));
        keptBytes_ -= b.size;
        live_.push_back(b);
        return b.data;
      }
    }
    if (!takeFromBudget(counted(bytes))) {
      // Kept blocks are memory that nothing uses: they go before a refusal.
      while (!kept_.empty()) dropOldestKept();
      if (!takeFromBudget(counted(bytes))) return nullptr;
    }
    void* p = allocatePages(bytes);
    if (p == nullptr) {
      giveBackToBudget(counted(bytes));
      noteSystemRefusal(bytes);
      return nullptr;
    }
    live_.push_back(Block{p, bytes});
    return p;
  }

  void give(void* p) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < live_.size(); ++i) {
      if (live_[i].data != p) continue;
      Block b = live_[i];
      live_.erase(live_.begin() + static_cast<long>(i));
      kept_.push_back(b);
      keptBytes_ += b.size;
      while (kept_.size() > kMaxKept || keptBytes_ > kMaxKeptBytes) dropOldestKept();
      return;
    }
  }

 private:
  void dropOldestKept() {
    freePages(kept_.front().data, kept_.front().size);
    giveBackToBudget(counted(kept_.front().size));
    keptBytes_ -= kept_.front().size;
    kept_.erase(kept_.begin());
  }

  struct Block {
    void* data;
    size_t size;
  };
  static constexpr size_t kMaxKept = 4;
  static constexpr size_t kMaxKeptBytes = size_t{256} << 20;
  std::mutex mu_;
  std::vector<Block> live_;  // handed out, with their true sizes
  std::vector<Block> kept_;  // given back, oldest first
  size_t keptBytes_ = 0;
};

BlockCache& blocks() {
  // Never destroyed: blocks may be given back while the program ends.
  static BlockCache* cache = new BlockCache;
  return *cache;
}

}  // namespace

void* hugeAllocate(size_t bytes) {
  if (bytes < kMapped) {
    if (!takeFromBudget(bytes)) throw std::bad_alloc();
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) {
      giveBackToBudget(bytes);
      noteSystemRefusal(bytes);
      throw std::bad_alloc();
    }
    return p;
  }
  void* p = blocks().take(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void hugeDeallocate(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMapped) {
    std::free(p);
    giveBackToBudget(bytes);
  } else {
    blocks().give(p);
  }
}
