/*
 * Maps each block as private anonymous memory, which the kernel zero-fills.
 */
#include <sys/mman.h>

#include "platform/memory_pages.h"

void* allocatePages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only a hint: if it fails, ordinary pages remain.
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void freePages(void* p, size_t bytes) { munmap(p, bytes); }
