#include "model/arena.h"

#include <algorithm>
#include <cstring>

#include "model/huge_allocator.h"

namespace {
// Chunks grow with the arena so that large relations take few allocations
// while small ones stay small.
constexpr size_t kFirstChunk = 4096;
constexpr size_t kMaxChunk = size_t{8} << 20;
}  // namespace

Arena::~Arena() {
  for (const Chunk& chunk : chunks_) hugeDeallocate(chunk.data, chunk.size);
}

char* Arena::reserve(size_t n) {
  if (cap_ - used_ < n) {
    size_t next = cap_ == 0 ? kFirstChunk : std::min(cap_ * 2, kMaxChunk);
    next = std::max(next, n);
    cur_ = static_cast<char*>(hugeAllocate(next));
    chunks_.push_back(Chunk{cur_, next});
    used_ = 0;
    cap_ = next;
  }
  return cur_ + used_;
}

std::string_view Arena::store(std::string_view text) {
  if (text.empty()) return {};
  char* dst = reserve(text.size());
  std::memcpy(dst, text.data(), text.size());
  commit(text.size());
  return {dst, text.size()};
}
