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

  // Builds the index of `part` (stored or lines) on the fields at `key`.
  JoinIndex(const TuplePart& part, const std::vector<int32_t>& key);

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
  };

  std::vector<int32_t> key_;
  std::vector<Slot, HugeAllocator<Slot>> slots_;
  std::vector<Entry, HugeAllocator<Entry>> entries_;
  size_t mask_ = 0;
};

#endif  // RELJOIN_JOIN_JOIN_INDEX_H_
