#ifndef RELJOIN_JOIN_JOIN_INDEX_H_
#define RELJOIN_JOIN_JOIN_INDEX_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "join/line_split.h"
#include "join/worker_pool.h"
#include "model/huge_allocator.h"
#include "model/tuple_list.h"

// A hash index over the tuple texts of one run, keyed by the values at the
// `key` field positions.
//
// The index keeps its own copy of the texts, grouped by key: the texts of
// one key stand together, in the run's order, so a lookup that finds a key
// finds all its tuples in one place, in exactly the order a nested loop
// would visit them. A lookup costs two memory accesses at random (the slot,
// then the group), which the caller can start early.
//
// Memory is the main cost of an index (fresh pages are slow to touch): the
// copy, 4 bytes per key, and 8 bytes per slot, a slot per tuple at most
// three quarters full; all of it in large pages, so that random accesses
// stay within the few entries of the processor's address cache.
class JoinIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The most tuples, and bytes of copied texts, that one index holds.
  static constexpr uint64_t kMaxTuples = UINT32_MAX - 1;
  static constexpr uint64_t kMaxBytes = UINT32_MAX - 1;

  // Builds the index on `pool`'s threads. Throws std::length_error when the
  // run is beyond the limits above.
  JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool);

  // The group of the key whose hash is `hash` (keyHash(values), see
  // join/key_hash.h) if there may be one, or kNone. Its key may still differ
  // from the values: matches() tells.
  uint32_t candidate(uint32_t hash) const {
    for (size_t s = home(hash);; s = nextSlot(s)) {
      const Slot& slot = slots_[s];
      if (slot.group == kNone) return kNone;
      if (slot.hash == hash) return slot.group;
    }
  }
  // The texts of group g, one or more, each but the last followed by a
  // line feed.
  std::string_view group(uint32_t g) const {
    uint32_t bytes;
    std::memcpy(&bytes, copy_.data() + g, 4);
    return std::string_view(copy_.data() + g + 4, bytes - 1);
  }
  // The group of the key `values` (one per key position), or kNone.
  uint32_t find(uint32_t hash, const std::string_view* values) const {
    for (size_t s = home(hash);; s = nextSlot(s)) {
      const Slot& slot = slots_[s];
      if (slot.group == kNone) return kNone;
      if (slot.hash == hash && keyEquals(firstText(slot.group), values)) return slot.group;
    }
  }

  // Lookups touch memory at random; these warm the cache for a lookup of the
  // same hash a little later.
  void prefetchSlot(uint32_t hash) const { __builtin_prefetch(&slots_[home(hash)]); }
  void prefetchGroup(uint32_t g) const { __builtin_prefetch(copy_.data() + g); }

 private:
  struct Build;
  // The steps of a build, in order.
  static void checkLimits(const TupleRun& run);
  // Partitions, a power of two, about one per thread that the run is worth;
  // sets partitionShift_.
  size_t choosePartitions(const TupleRun& run, const WorkerPool& pool);
  // Where each text starts and its key's hash; gives an estimate of the
  // distinct keys.
  size_t hashTexts(Build& build, WorkerPool& pool);
  // An empty table for `keys` distinct keys.
  void sizeTable(Build& build, size_t keys);
  // The keys of partition p into their slots; sets build.full when the
  // table turns out too small.
  void insertKeys(Build& build, size_t p);
  // The copy, group after group, and the slots pointing into it.
  void layOutGroups(Build& build, WorkerPool& pool);
  void copyTexts(Build& build, size_t p);

  struct Slot {
    uint32_t hash;
    uint32_t group;  // where the group starts in copy_; kNone: an empty slot
  };

  // The table is cut into partitions, one per building thread; a key's
  // slots lie in the partition that the top bits of its hash choose, and
  // probing wraps around within it.
  size_t home(uint32_t hash) const { return hash >> shift_; }
  size_t nextSlot(size_t s) const { return (s & ~partitionMask_) | ((s + 1) & partitionMask_); }
  size_t partitionOf(uint32_t hash) const {
    return partitionShift_ >= 32 ? 0 : hash >> partitionShift_;
  }

  std::string_view firstText(uint32_t g) const {
    std::string_view texts = group(g);
    return texts.substr(
        0, static_cast<size_t>(findLineFeed(texts.data(), texts.data() + texts.size()) -
                               texts.data()));
  }
  bool keyEquals(std::string_view text, const std::string_view* values) const;

  std::vector<int32_t> key_;
  HugeArray<Slot> slots_;
  HugeArray<char> copy_;  // groups: 4 bytes of length, then texts with line feeds
  unsigned shift_ = 28;
  unsigned partitionShift_ = 32;
  size_t partitionMask_ = 0;
};

#endif  // RELJOIN_JOIN_JOIN_INDEX_H_
