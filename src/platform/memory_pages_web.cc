#include <cstdlib>

#include "platform/memory_pages.h"

// WebAssembly's memory is one growing array with no pages to map: a large
// block comes from the heap like any other.
void* allocatePages(size_t bytes) { return std::calloc(bytes, 1); }

void freePages(void* p, size_t /*bytes*/) { std::free(p); }
