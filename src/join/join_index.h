#ifndef RELJOIN_JOIN_JOIN_INDEX_H_
#define RELJOIN_JOIN_JOIN_INDEX_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/huge_allocator.h"
#include "model/tuple_list.h"

// A hash index over the tuples of a stored part, keyed by the values at
// `key` positions. The tuples of one key are chained in the part's order, so
// walking a chain visits them exactly as a nested loop would.
struct JoinIndex {
  static constexpr uint32_t kNone = UINT32_MAX;

  // Builds the index of `part` (stored or lines) on the fields at `key`, for
  // a join that appends the fields at `carried` (ascending) to each match.
  JoinIndex(const TuplePart& part, const std::vector<int32_t>& key,
            const std::vector<int32_t>& carried);

  // The first tuple whose key fields equal `values` (one per key position),
  // or kNone; `hash` is keyHash(values) (join/fields.h).
  uint32_t find(uint64_t hash, const std::vector<std::string_view>& values) const;
  // The next tuple of the same key, or kNone.
  uint32_t next(uint32_t i) const { return entries_[i].next; }

  // Lookups touch memory at random. These warm the cache for a find of
  // `hash` that follows soon: first the slot, then the tuple it leads to.
  void prefetchSlot(uint64_t hash) const {
    __builtin_prefetch(&slots_[static_cast<size_t>(hash >> 32) & mask_]);
  }
  // The first tuple whose key hash matches (its key may still differ), or
  // kNone.
  uint32_t candidate(uint64_t hash) const;
  void prefetchEntry(uint32_t i) const { __builtin_prefetch(&entries_[i]); }
  void prefetchText(uint32_t i) const { __builtin_prefetch(entries_[i].data); }
  TupleText text(uint32_t i) const { return TupleText(entries_[i].data, entries_[i].size); }

  // Most tuples hold their carried fields, with the "," before each, as one
  // piece of their own text: true and that piece in `tail` when tuple i does.
  bool carriedPiece(uint32_t i, std::string_view& tail) const {
    const Entry& e = entries_[i];
    if (e.tailLength == kNone) return false;
    tail = std::string_view(e.data + e.tailBegin, e.tailLength);
    return true;
  }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t headPlusOne;  // 0: empty slot
  };
  bool keyEquals(uint32_t tuple, const std::vector<std::string_view>& values) const;

  // One per tuple, in the part's order: a lookup that finds a tuple finds its
  // text and the next tuple of its key in one place.
  struct Entry {
    const char* data;
    uint32_t size;
    uint32_t next;
    uint32_t tailBegin;
    uint32_t tailLength;  // kNone: the carried fields are no one piece
  };

  std::vector<int32_t> key_;
  std::vector<Slot, HugeAllocator<Slot>> slots_;
  std::vector<Entry, HugeAllocator<Entry>> entries_;
  size_t mask_ = 0;
};

#endif  // RELJOIN_JOIN_JOIN_INDEX_H_
