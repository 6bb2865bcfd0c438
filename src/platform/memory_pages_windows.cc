#include <windows.h>

#include "platform/memory_pages.h"

// Large pages need a privilege that a user's process seldom has, so they
// are not asked for.
void* allocatePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
