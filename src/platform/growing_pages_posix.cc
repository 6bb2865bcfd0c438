/*
 * Keeps the bytes in a private anonymous mapping that is resized in whole pages, while size_ holds
 * the exact length asked for. The mapped length, room_, is what munmap and mremap need, so it
 * changes together with data_, and only once the new mapping exists.
 */
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/growing_pages.h"

namespace {

size_t pageRounded(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // With pages of 4096 bytes, 1 gives 4096, 4097 gives 8192 and 0 stays 0.
  return (bytes + page - 1) / page * page;
}

void* freshPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() {
  if (data_ != nullptr) munmap(data_, room_);
}

bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  const size_t wanted = pageRounded(bytes);
  // A change within the last page needs no system call. Zero bytes asked of an empty block also
  // ends here, so the munmap below has a mapping to release.
  if (wanted == room_) {
    size_ = bytes;
    return true;
  }
  void* moved = nullptr;
  if (wanted == 0) {
    munmap(data_, room_);
  } else if (data_ == nullptr) {
    moved = freshPages(wanted);
    if (moved == nullptr) return false;
  } else {
#ifdef MREMAP_MAYMOVE
    // The kernel may move the block, so pointers taken from data() earlier do not outlast a
    // resize.
    moved = mremap(data_, room_, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
#else
    // Without mremap the block is copied; only Linux is held to the bound.
    moved = freshPages(wanted);
    if (moved == nullptr) return false;
    std::memcpy(moved, data_, size_ < bytes ? size_ : bytes);
    munmap(data_, room_);
#endif
  }
#ifdef MADV_HUGEPAGE
  if (moved != nullptr && wanted > room_) madvise(moved, wanted, MADV_HUGEPAGE);
#endif
  data_ = static_cast<char*>(moved);
  room_ = wanted;
  size_ = bytes;
  return true;
}
