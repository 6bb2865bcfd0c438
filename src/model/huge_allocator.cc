#include "model/huge_allocator.h"

#include <cstdlib>

#include <sys/mman.h>

namespace {
constexpr size_t kMapped = size_t{4} << 20;
}  // namespace

void* hugeAllocate(size_t bytes) {
  if (bytes < kMapped) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void hugeDeallocate(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMapped) {
    std::free(p);
  } else {
    munmap(p, bytes);
  }
}
