/*
 * Serves blocks under 4 MiB from malloc and larger ones from mapped pages.
 */
#include "model/huge_allocator.h"

#include <cstdlib>

#include "platform/memory_pages.h"

namespace {
constexpr size_t kMapped = size_t{4} << 20;
}  // namespace

void* hugeAllocate(size_t bytes) {
  if (bytes < kMapped) {
    // malloc(0) may return null, which would look like failure.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = allocatePages(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void hugeDeallocate(void* p, size_t bytes) {
  if (p == nullptr) return;
  // Must be the size allocated with: it alone picks the matching release.
  if (bytes < kMapped) {
    std::free(p);
  } else {
    freePages(p, bytes);
  }
}
