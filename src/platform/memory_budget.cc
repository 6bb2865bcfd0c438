/*
 * Caps one shared byte count: takers add by compare-and-swap, retrying against the fresh count
 * when another thread changed it.
 */
#include "platform/memory_budget.h"

#include <atomic>

namespace {

std::atomic<unsigned long long> budget{~0ull};
std::atomic<unsigned long long> taken{0};

}  // namespace

void setLargeBlockBudget(unsigned long long bytes) { budget.store(bytes); }

bool takeFromBudget(size_t bytes) {
  const unsigned long long most = budget.load(std::memory_order_relaxed);
  unsigned long long now = taken.load(std::memory_order_relaxed);
  do {
    // The first test keeps most - bytes from wrapping; with most 100 and now 90, asking 20 fails
    // as 90 > 80.
    if (bytes > most || now > most - bytes) return false;
  } while (!taken.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void giveBackToBudget(size_t bytes) { taken.fetch_sub(bytes, std::memory_order_relaxed); }

unsigned long long takenFromBudget() { return taken.load(std::memory_order_relaxed); }
