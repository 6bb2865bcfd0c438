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

TupleRun joinedRun(const TupleList& stored, const ParallelRun& parallel) {
  std::vector<const TupleRun*> runs;
  for (const TupleSegment& s : stored.segments()) {
    if (s.base.count > 0) runs.push_back(&s.base);
  }
  if (runs.empty()) return TupleRun{};
  if (runs.size() == 1) return *runs[0];
  // Where each run goes in the copy, a line feed between each two.
  std::vector<size_t> at;
  at.reserve(runs.size());
  TupleRun run;
  for (const TupleRun* r : runs) {
    if (!at.empty()) ++run.size;
    at.push_back(run.size);
    run.size += r->size;
    run.count += r->count;
  }
  auto bytes = std::make_shared<HugeArray<char>>(run.size);
  char* data = bytes->data();
  // Each piece copies at most kCopyBytes of one run, with the line feed
  // before that run where it starts it.
  constexpr size_t kCopyBytes = size_t{1} << 20;
  std::vector<std::pair<size_t, size_t>> pieces;  // (run, offset in it)
  for (size_t i = 0; i < runs.size(); ++i) {
    for (size_t from = 0; from == 0 || from < runs[i]->size; from += kCopyBytes) {
      pieces.emplace_back(i, from);
    }
  }
  auto copy = [&](size_t p) {
    const auto [i, from] = pieces[p];
    const size_t n = std::min(kCopyBytes, runs[i]->size - from);
    if (i > 0 && from == 0) data[at[i] - 1] = '\n';
    if (n > 0) std::memcpy(data + at[i] + from, runs[i]->data + from, n);
  };
  if (parallel && pieces.size() > 1) {
    parallel(pieces.size(), copy);
  } else {
    for (size_t p = 0; p < pieces.size(); ++p) copy(p);
  }
  run.data = data;
  run.owner = std::move(bytes);
  return run;
}
