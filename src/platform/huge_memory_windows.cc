#include <cstdlib>

#include <windows.h>

#include "model/huge_allocator.h"

// Large blocks come straight from the system as fresh zeroed pages that
// are given back whole; large pages themselves need a privilege that a
// user's process seldom has, so they are not asked for.

namespace {
constexpr size_t kMapped = size_t{4} << 20;
}  // namespace

void* hugeAllocate(size_t bytes) {
  if (bytes < kMapped) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void hugeDeallocate(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMapped) {
    std::free(p);
  } else {
    VirtualFree(p, 0, MEM_RELEASE);
  }
}
