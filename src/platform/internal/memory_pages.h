#ifndef RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_
#define RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_

#include <cstddef>

// Memory straight from the system, for the program's large blocks: one of a
// size known up front, and one that grows.

// Fresh zeroed pages straight from the system for one large block, asking
// for huge pages where the system gives them without a privilege (Linux's
// transparent huge pages): the first touch of fresh memory is a large share
// of a run's time, and a huge page takes one fault per 2 MiB instead of one
// per 4 KiB. Gives nullptr when the system has no memory to give.
void* allocatePages(size_t bytes);

// Gives back a block from allocatePages() of the same size.
void freePages(void* p, size_t bytes);

// A block of memory for bytes whose count is known only once they have all
// come (a pipe, a device). It grows without copying what it holds (Linux
// moves its pages, Windows commits more of one reserved range), so holding
// N bytes takes about N bytes of memory, never the old and the new block at
// once. Pages that nothing has written take no memory. Not initialised.
class GrowingPages {
 public:
  // `most`: the most bytes the block will be asked to hold; systems that
  // reserve the address space up front reserve that much.
  explicit GrowingPages(size_t most);
  ~GrowingPages();
  GrowingPages(const GrowingPages&) = delete;
  GrowingPages& operator=(const GrowingPages&) = delete;

  // Makes the block `bytes` long (at most `most`), keeping its first bytes;
  // larger or smaller. Gives false, with the block as it was, when the
  // system has no memory to give.
  bool resize(size_t bytes);

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t most_ = 0;
  // The address space that the block holds: its pages (POSIX), its
  // reserved range (Windows), its heap block (the browser).
  size_t room_ = 0;
};

#endif  // RELJOIN_PLATFORM_INTERNAL_MEMORY_PAGES_H_
