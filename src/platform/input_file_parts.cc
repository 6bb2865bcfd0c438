#include "platform/internal/input_file_parts.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/huge_allocator.h"
#include "platform/internal/memory_pages.h"
#include "platform/memory_budget.h"

namespace {

// A stream's bytes, whose pages count in the large blocks' budget.
class StreamBlock {
 public:
  explicit StreamBlock(size_t most) : pages_(most) {}
  ~StreamBlock() { giveBackToBudget(pages_.size()); }
  StreamBlock(const StreamBlock&) = delete;
  StreamBlock& operator=(const StreamBlock&) = delete;

  // Throws std::bad_alloc when the budget or the system refuses.
  void resize(size_t bytes) {
    const size_t before = pages_.size();
    if (bytes > before && !takeFromBudget(bytes - before)) throw std::bad_alloc();
    if (!pages_.resize(bytes)) {
      if (bytes > before) giveBackToBudget(bytes - before);
      throw std::bad_alloc();
    }
    if (bytes < before) giveBackToBudget(before - bytes);
  }
  char* data() const { return pages_.data(); }
  size_t size() const { return pages_.size(); }

 private:
  GrowingPages pages_;
};

Status tooLarge(unsigned long long available, InputBytes& bytes) {
  bytes.available = available;
  return Status::Error(kInputTooLarge);
}

}  // namespace

OwnBytes::OwnBytes(size_t n) : data(static_cast<char*>(hugeAllocate(n))), size(n) {}

OwnBytes::~OwnBytes() { hugeDeallocate(data, size); }

Status readInPieces(size_t size, unsigned long long limit, const ParallelRun& parallel,
                    const std::function<Status(char* to, size_t n, size_t offset)>& readPiece,
                    const std::function<bool()>& unchanged, InputBytes& bytes) {
  if (size > limit) return tooLarge(limit, bytes);
  auto buffer = std::make_shared<OwnBytes>(size);
  const size_t pieces = (size + kReadPieceBytes - 1) / kReadPieceBytes;
  std::vector<Status> read(pieces);
  parallel(pieces, [&](size_t i) {
    const size_t offset = i * kReadPieceBytes;
    read[i] = readPiece(buffer->data + offset, std::min(kReadPieceBytes, size - offset), offset);
  });
  for (const Status& piece : read) {
    if (!piece.ok()) return piece;
  }
  if (!unchanged()) return Status::Error(kInputChanged);
  bytes.data = buffer->data;
  bytes.size = size;
  bytes.owner = std::move(buffer);
  return Status();
}

Status readToEnd(unsigned long long limit,
                 const std::function<Status(char* to, size_t room, size_t* got)>& readSome,
                 InputBytes& bytes) {
  // One byte past the limit tells that the input exceeds it.
  const size_t most =
      static_cast<size_t>(std::min<unsigned long long>(limit, static_cast<size_t>(-1) - 1) + 1);
  auto block = std::make_shared<StreamBlock>(most);
  // The bytes read so far; the block's size beyond them is room for more.
  size_t filled = 0;
  for (;;) {
    if (filled > limit) return tooLarge(limit, bytes);
    if (filled == block->size()) {
      const size_t step = std::max(kFirstStreamBytes, filled / 2);
      block->resize(filled + std::min(step, most - filled));
    }
    size_t got = 0;
    const Status read = readSome(block->data() + filled, block->size() - filled, &got);
    if (!read.ok()) return read;
    if (got == 0) break;
    filled += got;
  }
  // An empty input still has a block, so that its bytes are somewhere.
  block->resize(std::max<size_t>(filled, 1));
  bytes.data = block->data();
  bytes.size = filled;
  bytes.owner = std::move(block);
  return Status();
}
