#include "platform/input_file_parts.h"

#include <algorithm>
#include <vector>

#include "platform/huge_allocator.h"

namespace {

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
  auto buffer = std::make_shared<ByteBuffer>();
  // The bytes read so far; the buffer's size beyond them is room for more,
  // grown by doubling, so that no byte is zeroed twice however little each
  // read gives.
  size_t filled = 0;
  for (;;) {
    if (filled > limit) return tooLarge(limit, bytes);
    if (filled == buffer->size()) {
      // One byte past the limit tells that the input exceeds it.
      const unsigned long long most = limit == ~0ull ? limit : limit + 1;
      buffer->resize(
          static_cast<size_t>(std::min<unsigned long long>(buffer->size() * 2 + (1 << 16), most)));
    }
    size_t got = 0;
    const Status read = readSome(&(*buffer)[filled], buffer->size() - filled, &got);
    if (!read.ok()) return read;
    if (got == 0) break;
    filled += got;
  }
  buffer->resize(filled);
  bytes.data = buffer->data();
  bytes.size = buffer->size();
  bytes.owner = std::move(buffer);
  return Status();
}
