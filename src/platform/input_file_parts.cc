#include "platform/internal/input_file_parts.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/huge_allocator.h"
#include "platform/internal/memory_pages.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"

namespace {

// A stream's bytes, whose pages count in the large blocks' budget.
class StreamBlock {
 public:
  explicit StreamBlock(size_t most) : pages_(most) {}
  ~StreamBlock() { giveBackToBudget(pages_.size()); }
  StreamBlock(const StreamBlock&) = delete;
  StreamBlock& operator=(const StreamBlock&) = delete;

  // False when the memory room refuses (lastMemoryRefusal() tells its
  // figure); throws std::bad_alloc when the fixed budget or the system
  // refuses.
  bool resize(size_t bytes) {
    const size_t before = pages_.size();
    if (bytes > before && !takeStepFromBudget(bytes - before)) {
      if (lastMemoryRefusal().room.limit != MemoryLimit::kNone) return false;
      throw std::bad_alloc();
    }
    if (!pages_.resize(bytes)) {
      if (bytes > before) giveBackToBudget(bytes - before);
      noteSystemRefusal(bytes - before);
      throw std::bad_alloc();
    }
    if (bytes < before) giveBackToBudget(before - bytes);
    return true;
  }
  char* data() const { return pages_.data(); }
  size_t size() const { return pages_.size(); }

 private:
  GrowingPages pages_;
};

// `room` names the limit; `available` is what the run could hold in all.
Status tooLarge(unsigned long long available, const MemoryRoom& room, InputBytes& bytes) {
  bytes.available = available;
  bytes.limitedBy = room;
  return Status::Error(kInputTooLarge);
}

// A fixed limit that the caller gave, read from the room as it was.
Status tooLarge(unsigned long long limit, InputBytes& bytes) {
  return tooLarge(limit, memoryRoom(), bytes);
}

// A refusal of the memory room, with its figure.
Status refusedByRoom(InputBytes& bytes) {
  const MemoryRefusal refused = lastMemoryRefusal();
  return tooLarge(refused.mayHold, refused.room, bytes);
}

// The `filled` bytes of a stream read to its end.
Status ownedStream(std::shared_ptr<StreamBlock> block, size_t filled, InputBytes& bytes) {
  // An empty input still has a block, so that its bytes are somewhere.
  block->resize(std::max<size_t>(filled, 1));
  bytes.data = block->data();
  bytes.size = filled;
  bytes.owner = std::move(block);
  return Status();
}

}  // namespace

OwnBytes::OwnBytes(size_t n) : data(static_cast<char*>(hugeAllocate(n))), size(n) {}

OwnBytes::~OwnBytes() { hugeDeallocate(data, size); }

Status readInPieces(size_t size, unsigned long long limit, const ParallelRun& parallel,
                    const std::function<Status(char* to, size_t n, size_t offset)>& readPiece,
                    const std::function<bool()>& unchanged, InputBytes& bytes) {
  if (size > limit) return tooLarge(limit, bytes);
  std::shared_ptr<OwnBytes> buffer;
  try {
    buffer = std::make_shared<OwnBytes>(size);
  } catch (const std::bad_alloc&) {
    if (lastMemoryRefusal().room.limit == MemoryLimit::kNone) throw;
    return refusedByRoom(bytes);
  }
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
      // Where half the room is less than a step, halves of the step are
      // tried, down to a first step.
      size_t step =
          std::min({std::max(kFirstStreamBytes, filled / 2), kMostStreamStepBytes, most - filled});
      while (!block->resize(filled + step)) {
        step /= 2;
        if (step >= kFirstStreamBytes) continue;
        char past = 0;
        size_t got = 0;
        const Status read = readSome(&past, 1, &got);
        if (!read.ok()) return read;
        if (got == 0) return ownedStream(std::move(block), filled, bytes);
        return refusedByRoom(bytes);
      }
    }
    size_t got = 0;
    const Status read = readSome(block->data() + filled, block->size() - filled, &got);
    if (!read.ok()) return read;
    if (got == 0) break;
    filled += got;
  }
  return ownedStream(std::move(block), filled, bytes);
}
