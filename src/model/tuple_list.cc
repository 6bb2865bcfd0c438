#include "model/tuple_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/huge_allocator.h"

// Copied texts go into chunks; a run grows in place at the end of its chunk
// while it is the chunk's last run, so a block of copied lines is one run.
struct TupleList::Chunk {
  explicit Chunk(size_t n) : data(static_cast<char*>(hugeAllocate(n))), capacity(n) {}
  ~Chunk() { hugeDeallocate(data, capacity); }
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;

  char* data;
  size_t capacity;
  size_t used = 0;
};

namespace {
constexpr size_t kFirstChunk = 4096;
constexpr size_t kMaxChunk = size_t{8} << 20;
}  // namespace

void TupleList::append(TupleText text) {
  const size_t need = text.size() + 1;
  TupleSegment* last = segments_.empty() ? nullptr : &segments_.back();
  // Another copy of this list may have appended to the chunk since: then the
  // run no longer ends where the chunk does, and a new run starts.
  bool grows = chunk_ && last != nullptr && last->stages.empty() && last->base.owner == chunk_ &&
               last->base.data + last->base.size + 1 == chunk_->data + chunk_->used &&
               chunk_->capacity - chunk_->used >= need;
  if (!grows) {
    if (!chunk_ || chunk_->capacity - chunk_->used < need) {
      size_t next = chunk_ ? std::min(chunk_->capacity * 2, kMaxChunk) : kFirstChunk;
      chunk_ = std::make_shared<Chunk>(std::max(next, need));
    }
    TupleSegment segment;
    segment.base.data = chunk_->data + chunk_->used;
    segment.base.owner = chunk_;
    segments_.push_back(std::move(segment));
    last = &segments_.back();
  }
  char* p = chunk_->data + chunk_->used;
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\n';
  chunk_->used += need;
  last->base.size = static_cast<size_t>(p + text.size() - last->base.data);
  ++last->base.count;
}

void TupleList::appendLines(std::string_view lines, size_t count,
                            const std::shared_ptr<const void>& owner) {
  if (count == 0) return;
  TupleSegment segment;
  segment.base = TupleRun{lines.data(), lines.size(), count, owner};
  segments_.push_back(std::move(segment));
}

void TupleList::appendSegment(TupleSegment segment) { segments_.push_back(std::move(segment)); }

void TupleList::appendList(const TupleList& other) {
  segments_.insert(segments_.end(), other.segments_.begin(), other.segments_.end());
}

void TupleList::clear() {
  segments_.clear();
  chunk_.reset();
}

TupleRun joinedRun(const TupleList& stored) {
  std::vector<const TupleRun*> runs;
  for (const TupleSegment& s : stored.segments()) {
    if (s.base.count > 0) runs.push_back(&s.base);
  }
  if (runs.empty()) return TupleRun{};
  if (runs.size() == 1) return *runs[0];
  auto bytes = std::make_shared<ByteBuffer>();
  TupleRun run;
  for (const TupleRun* r : runs) {
    if (!bytes->empty()) bytes->push_back('\n');
    bytes->append(r->data, r->size);
    run.count += r->count;
  }
  run.data = bytes->data();
  run.size = bytes->size();
  run.owner = std::move(bytes);
  return run;
}
