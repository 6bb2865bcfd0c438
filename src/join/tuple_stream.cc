#include "join/tuple_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "join/fields.h"
#include "join/join_index.h"

namespace {

// memcpy, but also for an empty source, whose data may be null.
inline void copyBytes(char* dst, std::string_view src) {
  if (!src.empty()) std::memcpy(dst, src.data(), src.size());
}

std::shared_ptr<const JoinIndex> indexOf(const TuplePart& right, const std::vector<int32_t>& key,
                                         const std::vector<int32_t>& carried) {
  for (const auto& cached : right.indexes) {
    if (cached.key == key && cached.carried == carried) return cached.index;
  }
  auto index = std::make_shared<const JoinIndex>(right, key, carried);
  right.indexes.push_back(TuplePart::CachedIndex{key, carried, index});
  return index;
}

// A growing byte string whose appends stay in line: the join's inner loops
// make millions of short ones.
class ByteString {
 public:
  std::string_view view() const { return std::string_view(bytes_.data(), used_); }
  void clear() { used_ = 0; }
  void push(char c) { *grow(1) = c; }
  void append(const char* data, size_t n) { copyBytes(grow(n), std::string_view(data, n)); }

 private:
  char* grow(size_t n) {
    if (bytes_.size() - used_ < n) bytes_.resize(std::max(bytes_.size() * 2, used_ + n + 64));
    char* p = bytes_.data() + used_;
    used_ += n;
    return p;
  }

  std::vector<char> bytes_;
  size_t used_ = 0;
};

// Rows in flight between two stages of a walk, packed into one buffer.
class Batch {
 public:
  static constexpr size_t kRows = 256;
  static constexpr size_t kBytes = 64 * 1024;

  size_t rows() const { return rowEnd_.size(); }
  bool full() const { return rowEnd_.size() >= kRows || used_ >= kBytes; }
  void clear() {
    used_ = 0;
    rowEnd_.clear();
  }

  std::string_view row(size_t i) const {
    size_t b = i == 0 ? 0 : rowEnd_[i - 1];
    return std::string_view(bytes_.data() + b, rowEnd_[i] - b);
  }

  // Adds the row `head` followed by `tail`.
  void addRow(std::string_view head, std::string_view tail) {
    char* p = grow(head.size() + tail.size());
    copyBytes(p, head);
    copyBytes(p + head.size(), tail);
    rowEnd_.push_back(used_);
  }

 private:
  char* grow(size_t n) {
    if (bytes_.size() - used_ < n) bytes_.resize(std::max(bytes_.size() * 2, used_ + n + kBytes));
    char* p = bytes_.data() + used_;
    used_ += n;
    return p;
  }

  std::vector<char> bytes_;
  size_t used_ = 0;
  std::vector<size_t> rowEnd_;
};

// Walks one part: the tuples of its stored base flow through the pending
// stages above it in batches. Each stage keeps its output rows in order and
// passes them on only in order, so rows come out exactly as nested loops
// over the stages would make them; batches let a join look up many keys at
// once, fetching their slots and tuples before it needs them.
class PartWalker {
 public:
  PartWalker(const TuplePart& top, RowSink sink, void* context) : sink_(sink), context_(context) {
    for (const TuplePart* p = &top; p != nullptr; p = p->left.get()) stages_.push_back(p);
    // stages_[0] is the stored base, the rest in the order they apply.
    std::reverse(stages_.begin(), stages_.end());
    out_.resize(stages_.size());
    scratch_.resize(stages_.size());
  }

  void run() {
    const TuplePart& base = *stages_[0];
    if (stages_.size() == 1) {
      forEachBaseText(base, [this](TupleText t) { sink_(context_, t, {}); });
      return;
    }
    forEachBaseText(base, [&](TupleText t) { emit(0, t, {}); });
    for (size_t s = 0; s < stages_.size(); ++s) pass(s);
  }

 private:
  // A row made by stage s: the last stage's rows go straight to the sink,
  // the others wait in a batch for the next stage.
  void emit(size_t s, std::string_view head, std::string_view tail) {
    if (s + 1 == stages_.size()) {
      sink_(context_, head, tail);
      return;
    }
    out_[s].addRow(head, tail);
    if (out_[s].full()) pass(s);
  }

  // Hands stage s's waiting rows to the next stage.
  void pass(size_t s) {
    Batch& rows = out_[s];
    if (rows.rows() == 0) return;
    feed(s + 1, rows);
    rows.clear();
  }

  void feed(size_t s, const Batch& in) {
    const TuplePart& stage = *stages_[s];
    Scratch& scratch = scratch_[s];
    if (stage.kind == TuplePart::Kind::kProduct) {
      // Each right tuple with its "," in front, once for the whole walk.
      std::string& tails = scratch.tails;
      std::vector<size_t>& tailEnds = scratch.tailEnds;
      if (tailEnds.empty()) {
        for (TupleText r : stage.right->texts) {
          tails.push_back(',');
          tails.append(r.data(), r.size());
          tailEnds.push_back(tails.size());
        }
      }
      for (size_t i = 0; i < in.rows(); ++i) {
        std::string_view left = in.row(i);
        size_t begin = 0;
        for (size_t end : tailEnds) {
          emit(s, left, std::string_view(tails).substr(begin, end - begin));
          begin = end;
        }
      }
      return;
    }
    // Built on the first rows that reach it, so a join whose left side is
    // empty never pays for indexing its right side.
    if (!stage.index) stage.index = indexOf(*stage.right, stage.rightKey, stage.carried);
    const JoinIndex& index = *stage.index;
    const size_t n = in.rows();
    // Passing rows on below runs later stages, so each stage has scratch
    // of its own.
    std::vector<std::string_view>& values = scratch.values;
    std::vector<uint64_t>& hashes = scratch.hashes;
    std::vector<uint32_t>& candidates = scratch.candidates;
    values.resize(stage.leftKey.size());
    hashes.resize(n);
    candidates.resize(n);
    for (size_t i = 0; i < n; ++i) {
      keyFields(in.row(i), stage.leftKey, values);
      hashes[i] = keyHash(values);
      index.prefetchSlot(hashes[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      candidates[i] = index.candidate(hashes[i]);
      if (candidates[i] != JoinIndex::kNone) index.prefetchEntry(candidates[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      if (candidates[i] != JoinIndex::kNone) index.prefetchText(candidates[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      if (candidates[i] == JoinIndex::kNone) continue;
      std::string_view left = in.row(i);
      keyFields(left, stage.leftKey, values);
      for (uint32_t r = index.find(hashes[i], values); r != JoinIndex::kNone; r = index.next(r)) {
        std::string_view tail;
        if (!index.carriedPiece(r, tail)) {
          carriedFields(index.text(r), stage.carried, scratch.tail);
          tail = scratch.tail.view();
        }
        emit(s, left, tail);
      }
    }
  }

  // "," and field k of `r` for each k of `carried` (ascending), into `tail`;
  // a position past r's last field adds an empty field.
  static void carriedFields(TupleText r, const std::vector<int32_t>& carried, ByteString& tail) {
    tail.clear();
    size_t c = 0;
    int32_t field = 0;
    const char* p = r.data();
    const char* end = p + r.size();
    while (c < carried.size()) {
      const char* comma = findComma(p, end);
      if (field == carried[c]) {
        tail.push(',');
        tail.append(p, static_cast<size_t>(comma - p));
        ++c;
      }
      if (comma == end) break;
      ++field;
      p = comma + 1;
    }
    for (; c < carried.size(); ++c) tail.push(',');
  }

  RowSink sink_;
  void* context_;
  std::vector<const TuplePart*> stages_;
  std::vector<Batch> out_;  // out_[s]: rows made by stage s, not yet passed on
  struct Scratch {
    ByteString tail;    // a join's carried fields
    std::string tails;  // a product's right tuples, each after ","
    std::vector<size_t> tailEnds;
    std::vector<std::string_view> values;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> candidates;
  };
  std::vector<Scratch> scratch_;
};

void storeRow(void* context, std::string_view head, std::string_view tail) {
  TuplePart& part = *static_cast<TuplePart*>(context);
  char* p = part.arena.reserve(head.size() + tail.size());
  copyBytes(p, head);
  copyBytes(p + head.size(), tail);
  part.arena.commit(head.size() + tail.size());
  part.texts.push_back(TupleText(p, head.size() + tail.size()));
}

void collectRow(void* context, std::string_view head, std::string_view tail) {
  std::string row(head);
  row += tail;
  static_cast<std::vector<std::string>*>(context)->push_back(std::move(row));
}

// The tuples of `list` in one new stored part.
std::shared_ptr<TuplePart> store(const TupleList& list) {
  auto part = std::make_shared<TuplePart>();
  forEachTuple(list, storeRow, part.get());
  return part;
}

}  // namespace

void forEachTuple(const TupleList& list, RowSink sink, void* context) {
  for (const auto& part : list.parts()) PartWalker(*part, sink, context).run();
}

std::vector<std::string> collectTuples(const TupleList& list) {
  std::vector<std::string> rows;
  forEachTuple(list, collectRow, &rows);
  return rows;
}

std::shared_ptr<const TuplePart> asSinglePart(TupleList& list) {
  const auto& parts = list.parts();
  if (parts.empty()) return nullptr;
  if (parts.size() == 1 && parts[0]->depth < kMaxPendingDepth) return parts[0];
  std::shared_ptr<const TuplePart> stored = store(list);
  list.clear();
  list.appendPart(stored);
  return stored;
}

std::shared_ptr<const TuplePart> asBasePart(TupleList& list) {
  const auto& parts = list.parts();
  if (parts.empty()) return nullptr;
  if (parts.size() == 1 &&
      (parts[0]->kind == TuplePart::Kind::kStored || parts[0]->kind == TuplePart::Kind::kLines)) {
    return parts[0];
  }
  return asStoredPart(list);
}

std::shared_ptr<const TuplePart> asStoredPart(TupleList& list) {
  const auto& parts = list.parts();
  if (parts.empty()) return nullptr;
  if (parts.size() == 1 && parts[0]->kind == TuplePart::Kind::kStored) return parts[0];
  if (parts.size() == 1 && parts[0]->kind == TuplePart::Kind::kLines) {
    // The texts stay where they are; only their views are made.
    auto views = std::make_shared<TuplePart>();
    views->owners = parts[0]->owners;
    forEachBaseText(*parts[0], [&](TupleText t) { views->texts.push_back(t); });
    list.clear();
    list.appendPart(views);
    return views;
  }
  std::shared_ptr<const TuplePart> stored = store(list);
  list.clear();
  list.appendPart(stored);
  return stored;
}
