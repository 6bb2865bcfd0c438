#ifndef RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_
#define RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_

#include <cstddef>

// Fresh zeroed pages straight from the system for one large block, asking
// for huge pages where the system gives them without a privilege (Linux's
// transparent huge pages): the first touch of fresh memory is a large share
// of a run's time, and a huge page takes one fault per 2 MiB instead of one
// per 4 KiB. Gives nullptr when the system has no memory to give.
void* allocatePages(size_t bytes);

// Gives back a block from allocatePages() of the same size.
void freePages(void* p, size_t bytes);

#endif  // RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_
