#ifndef RELJOIN_MODEL_TUPLE_LIST_H_
#define RELJOIN_MODEL_TUPLE_LIST_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "model/arena.h"
#include "model/ertek.h"
#include "model/huge_allocator.h"

struct JoinIndex;  // join/join_index.h

// A run of tuples. A stored part holds its texts, a lines part is a run of
// input lines that are tuple texts as they stand; a pending part describes
// the tuples of a product or a natural join of two other parts and makes
// them only when they are walked (join/tuple_stream.h), so a join result
// that is only written out never has to be held in memory.
//
// A part never changes once another list or part shares it.
struct TuplePart {
  enum class Kind { kStored, kLines, kProduct, kJoin };
  Kind kind = Kind::kStored;

  // kStored: the texts, and what keeps their bytes alive.
  std::vector<TupleText, HugeAllocator<TupleText>> texts;
  std::vector<std::shared_ptr<const void>> owners;
  Arena arena;

  // kLines: `lineCount` texts, each but the last followed by a line feed
  // in `lines`; owners[0] keeps the bytes alive.
  std::string_view lines;
  size_t lineCount = 0;

  // kProduct and kJoin: for every left tuple in order, the right tuples in
  // order, each pair giving (for a product) left "," right, or (for a join,
  // when the key fields agree) left followed by "," and each carried field.
  std::shared_ptr<const TuplePart> left;           // any kind
  std::shared_ptr<const TuplePart> right;          // stored (kProduct), stored or lines (kJoin)
  std::vector<int32_t> leftKey;                    // kJoin: field positions compared
  std::vector<int32_t> rightKey;                   //   pairwise with these
  std::vector<int32_t> carried;                    // kJoin: right fields appended, ascending
  mutable std::shared_ptr<const JoinIndex> index;  // built on first walk

  // Indexes of this part as a join's right side, so that joining the same
  // block on the same names again reuses its index.
  struct CachedIndex {
    std::vector<int32_t> key;
    std::vector<int32_t> carried;
    std::shared_ptr<const JoinIndex> index;
  };
  mutable std::vector<CachedIndex> indexes;

  int depth = 0;  // pending parts between this one and its stored base
};

// An ordered list of tuple texts with value semantics: a copy is cheap and
// independent, since parts are shared only while nobody changes them.
class TupleList {
 public:
  // Appends a copy of `text`.
  void append(TupleText text);
  // Appends `text` without copying; `owner` keeps its bytes alive.
  void appendShared(TupleText text, const std::shared_ptr<const void>& owner);
  // Appends the `count` lines of `lines` (split at line feeds) without
  // copying; `owner` keeps their bytes alive.
  void appendLines(std::string_view lines, size_t count, const std::shared_ptr<const void>& owner);
  // Appends all tuples of `part`, which must not change afterwards.
  void appendPart(std::shared_ptr<const TuplePart> part);
  void clear() { parts_.clear(); }

  const std::vector<std::shared_ptr<const TuplePart>>& parts() const { return parts_; }

 private:
  TuplePart& storedTail();

  std::vector<std::shared_ptr<const TuplePart>> parts_;
};

// Calls f(text) for each text of a stored or lines part, in order.
template <class F>
void forEachBaseText(const TuplePart& part, F&& f) {
  if (part.kind == TuplePart::Kind::kStored) {
    for (TupleText t : part.texts) f(t);
    return;
  }
  const char* p = part.lines.data();
  const char* end = p + part.lines.size();
  for (size_t k = 0; k < part.lineCount && p <= end; ++k) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* e = nl ? static_cast<const char*>(nl) : end;
    f(TupleText(p, static_cast<size_t>(e - p)));
    p = e + 1;
  }
}

#endif  // RELJOIN_MODEL_TUPLE_LIST_H_
