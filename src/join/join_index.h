#ifndef RELJOIN_JOIN_JOIN_INDEX_H_
#define RELJOIN_JOIN_JOIN_INDEX_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "join/worker_pool.h"
#include "model/huge_allocator.h"
#include "model/tuple_list.h"

// A hash index over the tuple texts of one run, keyed by the values at the
// `key` field positions. The tuples of one key are chained in the run's
// order, so walking a chain visits them exactly as a nested loop would.
//
// Memory is the main cost of an index (fresh pages are slow to touch), so it
// is kept small: 8 bytes per tuple and 8 per slot, a slot per tuple at most
// three quarters full. Lookups go to the tuples at random, so the index
// keeps a copy of the texts in large pages: found through the few entries of
// the processor's address cache, they cost one memory access each rather
// than two.
class JoinIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Tuples of one run that an index can hold.
  static constexpr uint64_t kMaxTuples = UINT32_MAX - 1;

  // Builds the index on `pool`'s threads. Throws std::length_error when the
  // run holds more than kMaxTuples tuples.
  JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool);

  size_t keyCount() const { return key_.size(); }

  // The first tuple whose key fields equal values[0..keyCount()), or kNone;
  // `hash` is keyHash(values) (join/key_hash.h).
  uint32_t find(uint32_t hash, const std::string_view* values) const {
    for (size_t s = home(hash);; s = nextSlot(s)) {
      const Slot& slot = slots_[s];
      if (slot.headPlusOne == 0) return kNone;
      if (slot.hash == hash && keyEquals(slot.headPlusOne - 1, values)) return slot.headPlusOne - 1;
    }
  }
  // The next tuple of the same key, or kNone.
  uint32_t next(uint32_t i) const { return entries_[i].next; }
  TupleText text(uint32_t i) const;

  // Lookups touch memory at random; these warm the cache for a find of the
  // same hash a little later: the slot, then the tuple it leads to.
  void prefetchSlot(uint32_t hash) const { __builtin_prefetch(&slots_[home(hash)]); }
  // The first tuple whose key hash is `hash` (its key may still differ).
  uint32_t candidate(uint32_t hash) const {
    for (size_t s = home(hash);; s = nextSlot(s)) {
      const Slot& slot = slots_[s];
      if (slot.headPlusOne == 0) return kNone;
      if (slot.hash == hash) return slot.headPlusOne - 1;
    }
  }
  void prefetchTuple(uint32_t i) const { __builtin_prefetch(&entries_[i]); }
  void prefetchText(uint32_t i) const { __builtin_prefetch(text_ + start(i)); }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t headPlusOne;  // 0: an empty slot
  };
  // One per tuple, in the run's order: where its text starts, and the next
  // tuple of its key.
  struct Entry {
    uint32_t start;
    uint32_t next;
  };

  // The table is cut into partitions, one per building thread; a key's
  // slots lie in the partition that the top bits of its hash choose, and
  // probing wraps around within it.
  size_t home(uint32_t hash) const { return shift_ == 32 ? 0 : hash >> shift_; }
  size_t nextSlot(size_t s) const { return (s & ~partitionMask_) | ((s + 1) & partitionMask_); }

  uint64_t start(uint32_t i) const {
    return wide_ ? (uint64_t{high_[i]} << 32 | entries_[i].start) : entries_[i].start;
  }
  bool keyEquals(uint32_t i, const std::string_view* values) const;

  void insertPartition(size_t partition, const uint32_t* hashes);

  TupleRun run_;
  HugeArray<char> copy_;        // run_'s bytes and a line feed
  const char* text_ = nullptr;  // copy_.data()
  std::vector<int32_t> key_;
  size_t count_ = 0;
  bool wide_ = false;         // a run of 4 GiB or more
  HugeArray<uint32_t> high_;  // high halves of starts, when wide
  HugeArray<Entry> entries_;
  HugeArray<Slot> slots_;
  unsigned shift_ = 32;  // home(hash) = hash >> shift_
  size_t partitionMask_ = 0;
};

#endif  // RELJOIN_JOIN_JOIN_INDEX_H_
