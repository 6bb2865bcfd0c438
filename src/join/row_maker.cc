#include "join/row_maker.h"

#include "join/field_end.h"
#include "join/key_fields.h"
#include "join/key_hash.h"
#include "join/line_split.h"

namespace {

// Rows that one stage probes at once: enough that each step's fetches
// arrive before the next step needs them, few enough that what a batch
// fetched is still in the first-level cache when it is read (256 rows took
// 6% longer on three joins of 10,000,000 rows).
constexpr size_t kBatchRows = 32;

}  // namespace

// Rows that one stage made for the next. A tail that was made in scratch
// is kept here, and its row points to it once the batch is passed on.
class RowMaker::Batch {
 public:
  size_t rows() const { return rows_; }
  bool full() const { return rows_ == kBatchRows; }
  void add(const Row& head, std::string_view tail, size_t tailFields, bool owned) {
    const char* bytes = tail.data();
    if (owned) {
      owned_.push_back(Owned{rows_, bytes_.size()});
      bytes_.append(tail);
    }
    row_[rows_++] =
        Row{&head, bytes, tail.size(), head.size + tail.size(), head.fields + tailFields};
  }
  // The rows, valid until the next add() or clear().
  const Row* view() {
    for (const Owned& o : owned_) row_[o.row].tail = bytes_.data() + o.at;
    return row_;
  }
  void clear() {
    rows_ = 0;
    owned_.clear();
    bytes_.clear();
  }

 private:
  struct Owned {
    size_t row;
    size_t at;
  };
  Row row_[kBatchRows];
  size_t rows_ = 0;
  std::vector<Owned> owned_;
  RowBuffer bytes_;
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

// The most common tail, "," and the second field of the text at `start`,
// found without the text's end: false where the text has no second field,
// or where the field's search reaches its checkpoint.
inline bool secondField(const char* start, const char* runEnd, std::string_view& piece) {
  const char* near = fieldSearchEnd(start, runEnd);
  const char* comma = findFieldEnd(start, near);
  if (comma == near || *comma != ',') return false;
  const char* end = findFieldEnd(comma + 1, near);
  if (end == near && near != runEnd) return false;
  piece = std::string_view(comma, static_cast<size_t>(end - comma));
  return true;
}

// The fields of a text: one more than its commas, counted eight bytes at a
// time, reading nothing outside it.
inline size_t fieldCount(const char* p, size_t n) {
  size_t commas = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kLow = 0x7f7f7f7f7f7f7f7full;
  constexpr uint64_t kCommas = 0x0101010101010101ull * ',';
  const auto commasIn = [&](uint64_t w) {
    w ^= kCommas;  // a comma is now a zero byte, whose top bit this sets
    const uint64_t flags = ~(((w & kLow) + kLow) | w | kLow) >> 7;  // a 1 per comma
    return static_cast<size_t>((flags * 0x0101010101010101ull) >> 56);
  };
  if (n >= 8) {
    const char* end = p + n;
    uint64_t w;
    for (; end - p > 8; p += 8) {
      std::memcpy(&w, p, 8);
      commas += commasIn(w);
    }
    // The last word overlaps the one before: the bytes seen already are
    // shifted out, and the zeros shifted in are no commas.
    std::memcpy(&w, end - 8, 8);
    return commas + commasIn(w >> (8 * (8 - (end - p)))) + 1;
  }
#endif
  for (size_t i = 0; i < n; ++i) commas += p[i] == ',' ? 1 : 0;
  return commas + 1;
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
  spillBytes_ = out.spillBytes();
  morsel_ = m;
  if (batches_.size() < stageCount_) batches_.resize(stageCount_);
  if (scratch_.size() < stageCount_) scratch_.resize(stageCount_);
  if (made_.size() < stageCount_) made_.resize(stageCount_, 0);
  // A later stage finds its key by the fields of each piece of a row, the
  // text's among them; the first stage reads the text alone.
  const bool countFields = stageCount_ > 1;
  if (baseRows_.size() < kBatchRows) baseRows_.resize(kBatchRows);
  Row* base = baseRows_.data();
  size_t n = 0;
  forEachLine(lines, [&](std::string_view t) {
    base[n++] = Row{nullptr, t.data(), t.size(), t.size(),
                    countFields ? fieldCount(t.data(), t.size()) : SIZE_MAX};
    if (n == kBatchRows) {
      feed(0, base, n);
      n = 0;
    }
  });
  if (n > 0) feed(0, base, n);
  out.finish(m, rows_);
}

void RowMaker::takeMade(std::vector<uint64_t>& made) {
  for (size_t s = 0; s < made.size() && s < made_.size(); ++s) {
    made[s] += made_[s];
    made_[s] = 0;
  }
}

RELJOIN_ALWAYS_INLINE void RowMaker::write(const Row& head, std::string_view tail) {
  // The row's bytes, once: each piece at its place, from the last back.
  const size_t size = head.size + tail.size();
  char* p = rows_.reserve(size + 1);
  copyBytes(p + head.size, tail.data(), tail.size());
  for (const Row* r = &head; r != nullptr; r = r->head) {
    copyBytes(p + r->size - r->tailSize, r->tail, r->tailSize);
  }
  p[size] = '\n';
  rows_.commit(size + 1);
  if (rows_.size() >= spillBytes_) out_->spill(morsel_, rows_);
}

RELJOIN_ALWAYS_INLINE void RowMaker::keep(size_t s, const Row& head, std::string_view tail,
                                          size_t tailFields, bool owned) {
  Batch& batch = batches_[s];
  batch.add(head, tail, tailFields, owned);
  if (batch.full()) pass(s);
}

namespace {

// Field k of the row that `row` ends, as Ertek() finds it in the row's
// bytes. Each field lies within one piece, since a tail starts with its
// ",": the piece whose fields hold k is found by the counts, and only its
// bytes are read.
template <class Row>
std::string_view fieldOf(const Row& row, int32_t k) {
  if (k < 0) return {};
  const size_t n = static_cast<size_t>(k);
  const Row* r = &row;
  if (n >= r->fields) return {};
  while (r->head != nullptr && n < r->head->fields) r = r->head;
  if (r->head == nullptr) return Ertek(std::string_view(r->tail, r->tailSize), k);
  // Past the tail's "," its field 0 is the row's field head->fields.
  return Ertek(std::string_view(r->tail + 1, r->tailSize - 1),
               static_cast<int32_t>(n - r->head->fields));
}

// The fields of the row that `row` ends at each position of `key`, as
// fieldOf() finds each, in one pass over the row's pieces from the first:
// a key of many fields costs one look at each of the row's fields.
// `pieces` is scratch.
template <class Row>
void keyFieldsOf(const Row& row, const KeyFields& key, std::vector<const Row*>& pieces,
                 std::string_view* values) {
  pieces.clear();
  for (const Row* r = &row; r != nullptr; r = r->head) pieces.push_back(r);
  const auto bound = [](size_t fields) {
    return fields >= static_cast<size_t>(KeyFields::kNoLimit) ? KeyFields::kNoLimit
                                                              : static_cast<int64_t>(fields);
  };
  size_t next = 0;
  for (size_t j = pieces.size(); j-- > 0 && next < key.size();) {
    const Row& r = *pieces[j];
    if (r.head == nullptr) {
      next = key.readPiece(std::string_view(r.tail, r.tailSize), 0, bound(r.fields), next, values);
    } else if (r.tailSize > 0) {
      // Past the tail's "," its field 0 is the row's field head->fields.
      next = key.readPiece(std::string_view(r.tail + 1, r.tailSize - 1), bound(r.head->fields),
                           bound(r.fields), next, values);
    }
  }
  key.fillEmpty(next, values);
}

}  // namespace

void RowMaker::emit(size_t s, const Row& head, std::string_view tail, size_t tailFields,
                    bool owned) {
  ++made_[s];
  if (s + 1 == stageCount_) {
    write(head, tail);
    return;
  }
  keep(s, head, tail, tailFields, owned);
}

void RowMaker::pass(size_t s) {
  Batch& batch = batches_[s];
  if (batch.rows() == 0) return;
  feed(s + 1, batch.view(), batch.rows());
  batch.clear();
}

void RowMaker::feed(size_t s, const Row* rows, size_t n) {
  const PreparedStage& stage = *stages_[s];
  if (const auto* product = std::get_if<PreparedProduct>(&stage)) {
    const std::string_view tails(product->tails);
    for (size_t i = 0; i < n; ++i) {
      size_t begin = 0;
      for (size_t t = 0; t < product->tailEnds.size(); ++t) {
        const size_t end = product->tailEnds[t];
        emit(s, rows[i], tails.substr(begin, end - begin), product->tailFields[t], false);
        begin = end;
      }
    }
  } else {
    probe(s, std::get<PreparedJoin>(stage), rows, n);
  }
  if (s + 1 < stageCount_) pass(s);
}

template <class Out>
RELJOIN_ALWAYS_INLINE void RowMaker::emitMatches(size_t s, const PreparedJoin& join, const Row& row,
                                                 const JoinIndex& index, size_t candidate,
                                                 uint32_t hash, const std::string_view* values,
                                                 Out&& out) {
  // Every text of the key's group, in the run's order. Each tail holds a
  // "," and a field for each appended one.
  size_t made = 0;
  const bool second = join.appended.size() == 1 && join.appended[0] == 1;
  index.forEachMatch(candidate, hash, values, [&](const char* start) {
    ++made;
    std::string_view tail;
    bool owned = false;
    if (join.appended.empty() || (second && secondField(start, index.end(), tail))) {
    } else {
      const TupleText right = index.text(start);
      if (!join.appendedInOnePiece || !appendedPiece(right, join, tail)) {
        appendedFields(right, join.appended, scratch_[s].tail);
        tail = scratch_[s].tail.view();
        owned = true;
      }
    }
    out(row, tail, owned);
  });
  made_[s] += made;
}

void RowMaker::probe(size_t s, const PreparedJoin& join, const Row* rows, size_t n) {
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
      values[i] = fieldOf(rows[i], field);
      scratch.hashes[i] = keyHash(values + i, 1);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      keyFieldsOf(rows[i], join.leftFields, scratch.pieces, values + i * keys);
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
  // The last stage writes its rows in line: most rows are made there.
  const auto matches = [&](auto&& out) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t p = 0; p < parts.size(); ++p) {
        const size_t candidate = candidates[i * parts.size() + p];
        if (candidate == JoinIndex::kNoSlot) continue;
        emitMatches(s, join, rows[i], *parts[p], candidate, scratch.hashes[i], values + i * keys,
                    out);
      }
    }
  };
  if (s + 1 == stageCount_) {
    matches([&](const Row& row, std::string_view tail, bool) { write(row, tail); });
  } else {
    const size_t fields = join.appended.size();
    matches([&](const Row& row, std::string_view tail, bool owned) {
      keep(s, row, tail, fields, owned);
    });
  }
}
