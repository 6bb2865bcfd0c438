#include "join/pipeline.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "join/key_hash.h"
#include "join/line_split.h"
#include "join/ordered_output.h"
#include "join/row_buffer.h"
#include "join/stage.h"
#include "model/huge_allocator.h"
#include "run_stats.h"

namespace {

constexpr size_t kBatchRows = 256;  // rows that one stage probes at once

// Rows that one stage made for the next, packed one after another.
class Batch {
 public:
  size_t rows() const { return ends_.size(); }
  bool full() const { return ends_.size() >= kBatchRows; }
  void add(std::string_view head, std::string_view tail) {
    bytes_.append(head);
    bytes_.append(tail);
    ends_.push_back(bytes_.size());
  }
  // The rows as views, valid until the next add() or clear().
  const std::vector<std::string_view>& views() {
    views_.clear();
    size_t begin = 0;
    for (size_t end : ends_) {
      views_.emplace_back(bytes_.data() + begin, end - begin);
      begin = end;
    }
    return views_;
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  RowBuffer bytes_;
  std::vector<size_t> ends_;
  std::vector<std::string_view> views_;
};

// "," and field k of `r` for each k of `carried` (ascending), into `out`; a
// position past r's last field adds an empty field.
void carriedFields(TupleText r, const std::vector<int32_t>& carried, RowBuffer& out) {
  out.clear();
  size_t c = 0;
  int32_t field = 0;
  const char* p = r.data();
  const char* end = p + r.size();
  while (c < carried.size()) {
    const char* comma = findComma(p, end);
    if (field == carried[c]) {
      out.push(',');
      out.append(std::string_view(p, static_cast<size_t>(comma - p)));
      ++c;
    }
    if (comma == end) break;
    ++field;
    p = comma + 1;
  }
  for (; c < carried.size(); ++c) out.push(',');
}

// The carried fields of `r` as one piece of its own text, when the stage's
// carried fields are consecutive and `r` has them all; false otherwise.
bool carriedPiece(TupleText r, const JoinStage& stage, std::string_view& piece) {
  const char* p = r.data();
  const char* end = p + r.size();
  const int32_t first = stage.carried.front();
  const int32_t last = stage.carried.back();
  for (int32_t field = 0; field + 1 < first; ++field) {
    p = findComma(p, end);
    if (p == end) return false;
    ++p;
  }
  const char* begin = findComma(p, end);  // the "," before the first
  if (begin == end) return false;
  p = begin + 1;
  for (int32_t field = first; field < last; ++field) {
    p = findComma(p, end);
    if (p == end) return false;
    ++p;
  }
  piece = std::string_view(begin, static_cast<size_t>(findComma(p, end) - begin));
  return true;
}

// One thread's machinery for taking morsels of a segment through its
// stages. Each stage passes its rows on in order, a batch at a time, so
// rows come out exactly as nested loops over the stages would make them,
// while a join looks up a whole batch of keys at once, fetching slots and
// tuples before it needs them.
class RowMaker {
 public:
  // Makes the rows of `lines` (texts of segment's run) into rows_, handing
  // them to `out` as morsel m as they pile up.
  void run(const TupleSegment& segment, std::string_view lines, size_t m, OrderedOutput& out) {
    segment_ = &segment;
    out_ = &out;
    morsel_ = m;
    const size_t stages = segment.stages.size();
    if (batches_.size() < stages) batches_.resize(stages);
    if (scratch_.size() < stages) scratch_.resize(stages);
    std::vector<std::string_view>& base = baseRows_;
    base.clear();
    forEachLine(lines, [&](std::string_view t) {
      base.push_back(t);
      if (base.size() == kBatchRows) {
        feed(0, base.data(), base.size());
        base.clear();
      }
    });
    if (!base.empty()) feed(0, base.data(), base.size());
    out.finish(m, rows_);
  }

 private:
  struct Scratch {
    std::vector<std::string_view> values;  // key values, row by row
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> candidates;
    RowBuffer tail;
  };

  // Rows made by stage s go on to stage s+1, or out after the last stage.
  void emit(size_t s, std::string_view head, std::string_view tail) {
    if (s + 1 == segment_->stages.size()) {
      char* p = rows_.reserve(head.size() + tail.size() + 1);
      copyBytes(p, head.data(), head.size());
      copyBytes(p + head.size(), tail.data(), tail.size());
      p[head.size() + tail.size()] = '\n';
      rows_.commit(head.size() + tail.size() + 1);
      if (rows_.size() >= out_->spillBytes()) out_->spill(morsel_, rows_);
      return;
    }
    Batch& batch = batches_[s];
    batch.add(head, tail);
    if (batch.full()) pass(s);
  }

  void pass(size_t s) {
    Batch& batch = batches_[s];
    if (batch.rows() == 0) return;
    const std::vector<std::string_view>& rows = batch.views();
    feed(s + 1, rows.data(), rows.size());
    batch.clear();
  }

  // Stage s takes `n` rows (n <= kBatchRows), then passes on what it made.
  void feed(size_t s, const std::string_view* rows, size_t n) {
    const Stage& stage = *segment_->stages[s];
    if (const auto* product = std::get_if<ProductStage>(&stage.step)) {
      const std::string_view tails(product->tails);
      for (size_t i = 0; i < n; ++i) {
        size_t begin = 0;
        for (size_t end : product->tailEnds) {
          emit(s, rows[i], tails.substr(begin, end - begin));
          begin = end;
        }
      }
    } else {
      probe(s, std::get<JoinStage>(stage.step), rows, n);
    }
    if (s + 1 < segment_->stages.size()) pass(s);
  }

  // The carried fields of each of `texts`, after `row`, to stage s's next.
  void emitMatches(size_t s, const JoinStage& join, std::string_view row, std::string_view texts) {
    // Every text of a group has the row's key, in the run's order.
    forEachLine(texts, [&](TupleText right) {
      std::string_view tail;
      if (join.carried.empty()) {
      } else if (!join.carriedInOnePiece || !carriedPiece(right, join, tail)) {
        carriedFields(right, join.carried, scratch_[s].tail);
        tail = scratch_[s].tail.view();
      }
      emit(s, row, tail);
    });
  }

  void probe(size_t s, const JoinStage& join, const std::string_view* rows, size_t n) {
    if (join.index.size() != 1) {
      probeParts(s, join, rows, n);
      return;
    }
    const JoinIndex& index = *join.index[0];
    Scratch& scratch = scratch_[s];
    const size_t keys = join.leftKey.size();
    scratch.values.resize(n * keys);
    scratch.hashes.resize(n);
    scratch.candidates.resize(n);
    std::string_view* values = scratch.values.data();
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < keys; ++k) values[i * keys + k] = Ertek(rows[i], join.leftKey[k]);
      scratch.hashes[i] = keyHash(values + i * keys, keys);
      index.prefetchSlot(scratch.hashes[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      scratch.candidates[i] = index.candidate(scratch.hashes[i]);
      if (scratch.candidates[i] != JoinIndex::kNone) index.prefetchGroup(scratch.candidates[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      if (scratch.candidates[i] == JoinIndex::kNone) continue;
      const uint32_t g = index.find(scratch.hashes[i], values + i * keys);
      if (g != JoinIndex::kNone) emitMatches(s, join, rows[i], index.group(g));
    }
  }

  // A right side too large for one index: each row looks its key up in
  // every part, in order.
  void probeParts(size_t s, const JoinStage& join, const std::string_view* rows, size_t n) {
    const size_t keys = join.leftKey.size();
    std::vector<std::string_view>& values = scratch_[s].values;
    values.resize(keys);
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < keys; ++k) values[k] = Ertek(rows[i], join.leftKey[k]);
      const uint32_t hash = keyHash(values.data(), keys);
      for (const auto& part : join.index) {
        const uint32_t g = part->find(hash, values.data());
        if (g != JoinIndex::kNone) emitMatches(s, join, rows[i], part->group(g));
      }
    }
  }

  const TupleSegment* segment_ = nullptr;
  OrderedOutput* out_ = nullptr;
  size_t morsel_ = 0;
  std::vector<std::string_view> baseRows_;
  std::vector<Batch> batches_;  // batches_[s]: rows made by stage s, not yet passed on
  std::vector<Scratch> scratch_;
  RowBuffer rows_;
};

// Morsels small enough that a product's rows, which are known in advance,
// stay within what one thread keeps.
size_t morselBytes(const TupleSegment& segment, const WorkerPool& pool) {
  size_t bytes = pool.morselBytes();
  for (const auto& stage : segment.stages) {
    if (const auto* product = std::get_if<ProductStage>(&stage->step)) {
      bytes /= std::max<size_t>(1, std::min(product->right.count, bytes));
    }
  }
  return std::max<size_t>(bytes, 1);
}

void writeSegment(const TupleSegment& segment, WorkerPool& pool, const RowSink& sink,
                  std::vector<RowMaker>& makers) {
  const TupleRun& base = segment.base;
  if (base.count == 0) return;
  if (segment.stages.empty()) {
    sink(base.bytes());
    sink("\n");
    return;
  }
  const size_t bytes = morselBytes(segment, pool);
  const size_t morsels = pieceCount(base, bytes);
  // Tests make tiny morsels; their rows then take every path of the ordered
  // output too.
  const size_t spill = std::clamp<size_t>(pool.morselBytes() * 16, 64, OrderedOutput::kSpillBytes);
  OrderedOutput out(sink, 2 * static_cast<size_t>(pool.threads()) + 2, spill);
  pool.run(morsels, [&](int worker, size_t m) {
    try {
      out.begin(m);
      makers[static_cast<size_t>(worker)].run(segment, pieceLines(base, bytes, m), m, out);
    } catch (...) {
      out.abort();
      throw;
    }
  });
}

// The texts in `lines`, which holds at least one.
size_t lineCount(std::string_view lines) {
  return 1 + static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
}

}  // namespace

void buildIndexes(const TupleList& list, WorkerPool& pool) {
  for (const TupleSegment& segment : list.segments()) {
    if (segment.base.count == 0) continue;
    for (const auto& stage : segment.stages) {
      const auto* join = std::get_if<JoinStage>(&stage->step);
      if (join == nullptr || !join->index.empty()) continue;
      const size_t partBytes = pool.indexPartBytes();
      const size_t parts = pieceCount(join->right, partBytes);
      for (size_t c = 0; c < parts; ++c) {
        std::string_view texts = pieceLines(join->right, partBytes, c);
        if (texts.data() == nullptr) continue;
        TupleRun part{texts.data(), texts.size(), parts == 1 ? join->right.count : lineCount(texts),
                      join->right.owner};
        RunStats::Phase phase("index of " + std::to_string(part.count) + " tuples");
        join->index.push_back(std::make_shared<const JoinIndex>(part, join->rightKey, pool));
      }
    }
  }
}

void writeRows(const TupleList& list, WorkerPool& pool, const RowSink& sink) {
  buildIndexes(list, pool);
  std::vector<RowMaker> makers(static_cast<size_t>(pool.threads()));
  for (const TupleSegment& segment : list.segments()) writeSegment(segment, pool, sink, makers);
}

TupleSegment storeSegment(const TupleSegment& segment, WorkerPool& pool) {
  auto bytes = std::make_shared<ByteBuffer>();
  TupleList one;
  one.appendSegment(segment);
  writeRows(one, pool, [&](std::string_view rows) { bytes->append(rows.data(), rows.size()); });
  TupleSegment stored;
  if (bytes->empty()) return stored;
  bytes->pop_back();  // the line feed after the last row
  stored.base.count = lineCount(*bytes);
  stored.base.data = bytes->data();
  stored.base.size = bytes->size();
  stored.base.owner = std::move(bytes);
  return stored;
}

TupleList withStage(const TupleList& left, const std::shared_ptr<const Stage>& stage) {
  TupleList out;
  for (const TupleSegment& segment : left.segments()) {
    if (segment.base.count == 0) continue;
    TupleSegment extended;
    if (segment.stages.size() >= kMaxStages) {
      WorkerPool one(1);
      extended = storeSegment(segment, one);
      if (extended.base.count == 0) continue;
    } else {
      extended = segment;
    }
    extended.stages.push_back(stage);
    out.appendSegment(std::move(extended));
  }
  return out;
}

std::vector<std::string> collectTuples(const TupleList& list, WorkerPool& pool) {
  std::string all;
  writeRows(list, pool, [&](std::string_view rows) { all.append(rows); });
  std::vector<std::string> tuples;
  size_t begin = 0;
  for (size_t nl = all.find('\n'); nl != std::string::npos; nl = all.find('\n', begin)) {
    tuples.push_back(all.substr(begin, nl - begin));
    begin = nl + 1;
  }
  return tuples;
}
