#include "join/row_maker.h"

#include "join/key_hash.h"
#include "join/line_split.h"

namespace {

constexpr size_t kBatchRows = 256;  // rows that one stage probes at once

}  // namespace

// Rows that one stage made for the next, packed one after another.
class RowMaker::Batch {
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

namespace {

// "," and field k of `r` for each k of `appended` (ascending), into `out`; a
// position past r's last field adds an empty field.
void appendedFields(TupleText r, const std::vector<int32_t>& appended, RowBuffer& out) {
  out.clear();
  size_t c = 0;
  int32_t field = 0;
  const char* p = r.data();
  const char* end = p + r.size();
  while (c < appended.size()) {
    const char* comma = findComma(p, end);
    if (field == appended[c]) {
      out.push(',');
      out.append(std::string_view(p, static_cast<size_t>(comma - p)));
      ++c;
    }
    if (comma == end) break;
    ++field;
    p = comma + 1;
  }
  for (; c < appended.size(); ++c) out.push(',');
}

// The appended fields of `r` as one piece of its own text, when the stage's
// appended fields are consecutive and `r` has them all; false otherwise.
inline bool appendedPiece(TupleText r, const PreparedJoin& stage, std::string_view& piece) {
  const char* p = r.data();
  const char* end = p + r.size();
  const int32_t first = stage.appended.front();
  const int32_t last = stage.appended.back();
  if (first == 1 && last == 1) {  // the most common piece: the second field
    const char* begin = findComma(p, end);
    if (begin == end) return false;
    piece = std::string_view(begin, static_cast<size_t>(findComma(begin + 1, end) - begin));
    return true;
  }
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

}  // namespace

RowMaker::RowMaker() = default;
RowMaker::~RowMaker() = default;
RowMaker::RowMaker(RowMaker&&) noexcept = default;
RowMaker& RowMaker::operator=(RowMaker&&) noexcept = default;

void RowMaker::makeMorsel(const std::vector<const PreparedStage*>& stages, std::string_view lines,
                          size_t m, OrderedOutput& out) {
  stages_ = stages.data();
  stageCount_ = stages.size();
  out_ = &out;
  morsel_ = m;
  if (batches_.size() < stageCount_) batches_.resize(stageCount_);
  if (scratch_.size() < stageCount_) scratch_.resize(stageCount_);
  if (made_.size() < stageCount_) made_.resize(stageCount_, 0);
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

void RowMaker::takeMade(std::vector<uint64_t>& made) {
  for (size_t s = 0; s < made.size() && s < made_.size(); ++s) {
    made[s] += made_[s];
    made_[s] = 0;
  }
}

void RowMaker::emit(size_t s, std::string_view head, std::string_view tail) {
  ++made_[s];
  if (s + 1 == stageCount_) {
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

void RowMaker::pass(size_t s) {
  Batch& batch = batches_[s];
  if (batch.rows() == 0) return;
  const std::vector<std::string_view>& rows = batch.views();
  feed(s + 1, rows.data(), rows.size());
  batch.clear();
}

void RowMaker::feed(size_t s, const std::string_view* rows, size_t n) {
  const PreparedStage& stage = *stages_[s];
  if (const auto* product = std::get_if<PreparedProduct>(&stage)) {
    const std::string_view tails(product->tails);
    for (size_t i = 0; i < n; ++i) {
      size_t begin = 0;
      for (size_t end : product->tailEnds) {
        emit(s, rows[i], tails.substr(begin, end - begin));
        begin = end;
      }
    }
  } else {
    probe(s, std::get<PreparedJoin>(stage), rows, n);
  }
  if (s + 1 < stageCount_) pass(s);
}

void RowMaker::emitMatches(size_t s, const PreparedJoin& join, std::string_view row,
                           const JoinIndex& index, size_t candidate, uint32_t hash,
                           const std::string_view* values) {
  // Every text of the key's group, in the run's order.
  index.forEachMatch(candidate, hash, values, [&](TupleText right) {
    std::string_view tail;
    if (join.appended.empty()) {
    } else if (!join.appendedInOnePiece || !appendedPiece(right, join, tail)) {
      appendedFields(right, join.appended, scratch_[s].tail);
      tail = scratch_[s].tail.view();
    }
    emit(s, row, tail);
  });
}

void RowMaker::probe(size_t s, const PreparedJoin& join, const std::string_view* rows, size_t n) {
  // A right side too large for one index has several parts, each indexing
  // the next stretch of its run: a row looks its key up in every part, in
  // order. Each step of the lookups runs over the whole batch before the
  // next, so that what it fetches has arrived when the next step needs it.
  const auto& parts = join.parts;
  Scratch& scratch = scratch_[s];
  const size_t keys = join.leftKey.size();
  scratch.values.resize(n * keys);
  scratch.hashes.resize(n);
  scratch.candidates.resize(n * parts.size());
  std::string_view* values = scratch.values.data();
  size_t* candidates = scratch.candidates.data();
  if (keys == 1) {  // the most common key, without a loop per row
    const int32_t field = join.leftKey[0];
    for (size_t i = 0; i < n; ++i) {
      values[i] = Ertek(rows[i], field);
      scratch.hashes[i] = keyHash(values + i, 1);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < keys; ++k) values[i * keys + k] = Ertek(rows[i], join.leftKey[k]);
      scratch.hashes[i] = keyHash(values + i * keys, keys);
    }
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t i = 0; i < n; ++i) {
      const size_t home = parts[p]->home(scratch.hashes[i]);
      candidates[i * parts.size() + p] = home;
      parts[p]->prefetchSlot(home);
    }
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t i = 0; i < n; ++i) {
      size_t& candidate = candidates[i * parts.size() + p];
      candidate = parts[p]->candidate(candidate, scratch.hashes[i]);
      if (candidate != JoinIndex::kNoSlot) parts[p]->prefetchGroup(candidate);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t p = 0; p < parts.size(); ++p) {
      const size_t candidate = candidates[i * parts.size() + p];
      if (candidate != JoinIndex::kNoSlot) parts[p]->prefetchTexts(candidate);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t p = 0; p < parts.size(); ++p) {
      const size_t candidate = candidates[i * parts.size() + p];
      if (candidate == JoinIndex::kNoSlot) continue;
      emitMatches(s, join, rows[i], *parts[p], candidate, scratch.hashes[i], values + i * keys);
    }
  }
}
