#include <cstdlib>

#include "platform/growing_pages.h"

// WebAssembly's memory is one array that only grows: the heap's realloc is
// as good as anything, and extends the block in place when it is the last.
GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() { std::free(data_); }

bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  if (bytes == 0) {
    std::free(data_);
    data_ = nullptr;
  } else {
    void* moved = std::realloc(data_, bytes);
    if (moved == nullptr) return false;
    data_ = static_cast<char*>(moved);
  }
  size_ = room_ = bytes;
  return true;
}
