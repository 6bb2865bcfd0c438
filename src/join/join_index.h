#ifndef RELJOIN_JOIN_JOIN_INDEX_H_
#define RELJOIN_JOIN_JOIN_INDEX_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "join/field_end.h"
#include "join/key_fields.h"
#include "join/line_split.h"
#include "model/ertek.h"
#include "model/tuple_list.h"
#include "platform/huge_allocator.h"
#include "pool/worker_pool.h"

#if defined(__GNUC__)
#define RELJOIN_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define RELJOIN_ALWAYS_INLINE inline
#endif

// A hash index over the tuple texts of one run, keyed by the values at the
// `key` field positions.
//
// The index copies no text: it keeps where each text starts in the run,
// grouped by key. The starts of one key stand together, in the run's order,
// so a lookup that finds a key finds all its tuples in exactly the order a
// nested loop would visit them. A lookup costs three memory accesses at
// random (the slot, the group, the text), which the caller can start early.
//
// Memory is the main cost of an index (fresh pages are slow to touch): 4
// bytes per text and 8 per slot, a slot per key at most three quarters
// full. A build needs little more: each text's start, which becomes its
// entry in place, and, for the partitions that threads build at the time,
// their starts and slot numbers once more (a table of fewer slots than
// half the texts takes another 4 bytes per text for a moment). All of it
// in large pages, so that random accesses stay within the few entries of
// the processor's address cache. The index holds the run's owner, so the run's bytes live
// as long as it does.
class JoinIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The most tuples, and bytes of text, that one index holds: a text's
  // start is kept in 31 bits.
  static constexpr uint64_t kMaxTuples = UINT32_MAX - 1;
  static constexpr uint64_t kMaxBytes = (uint64_t{1} << 31) - 1;

  // Builds the index on `pool`'s threads. Throws std::length_error when the
  // run is beyond the limits above.
  JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool);

  // The slot where the search for `hash` (keyHash(values), see
  // join/key_hash.h) starts. A lookup of many keys works it out once per key
  // and hands it to the calls below that take a `home`.
  size_t home(uint32_t hash) const {
    const uint64_t within = static_cast<uint32_t>(static_cast<uint64_t>(hash) << partitionBits_);
    return partitionOf(hash) * partitionSlots_ + ((within * partitionSlots_) >> 32);
  }
  // The first slot from `home` on that holds `hash`, if there is one, or
  // kNoSlot. Its key may still differ from the values: forEachMatch() from
  // there tells.
  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t candidate(size_t home, uint32_t hash) const {
    const size_t end = partitionEnd(hash);
    for (size_t s = home;; s = nextSlot(s, end)) {
      const Slot& slot = slots_[s];
      if (slot.group == kNone) return kNoSlot;
      if (slot.hash == hash) return s;
    }
  }
  // The group of the key `values` (one per key position), or kNone.
  uint32_t find(uint32_t hash, const std::string_view* values) const {
    const size_t end = partitionEnd(hash);
    for (size_t s = home(hash);; s = nextSlot(s, end)) {
      const Slot& slot = slots_[s];
      if (slot.group == kNone) return kNone;
      if (slot.hash == hash && keyEquals(textAt(entries_[slot.group]), values)) return slot.group;
    }
  }
  // Calls f(text) for each text of group g, one or more, in the run's order.
  template <class F>
  void forEachText(uint32_t g, F&& f) const {
    for (;; ++g) {
      const uint32_t entry = entries_[g];
      f(textAt(entry));
      if (entry & kLast) return;
    }
  }
  // find() and forEachText() in one, from the slot that candidate(hash)
  // gave: calls f(start) with where each text of the key `values` starts,
  // none when there is none; text(start) is the whole text, for a caller
  // that needs more than what a field's search finds near the start.
  template <class F>
  void forEachMatch(size_t candidate, uint32_t hash, const std::string_view* values, F&& f) const {
    const size_t end = partitionEnd(hash);
    for (size_t s = candidate;; s = nextSlot(s, end)) {
      const Slot& slot = slots_[s];
      if (slot.group == kNone) return;
      if (slot.hash != hash) continue;
      uint32_t g = slot.group;
      uint32_t entry = entries_[g];
      if (!keyEqualsAt(run_.data + (entry & ~kLast), values)) continue;
      for (;;) {
        f(run_.data + (entry & ~kLast));
        if (entry & kLast) return;
        entry = entries_[++g];
      }
    }
  }
  // The text that starts at `start`, a start that forEachMatch() gave, and
  // the end of the run's bytes, which no text passes.
  TupleText text(const char* start) const {
    return TupleText(start, static_cast<size_t>(findLineFeed(start, runEnd_) - start));
  }
  const char* end() const { return runEnd_; }

  // Lookups touch memory at random; these warm the cache for a lookup of the
  // same hash a little later, each step once the one before has arrived.
  // They are forced in line: a prefetch is no effect that the compiler sees,
  // so a call left out of line may be judged to do nothing and dropped.
  RELJOIN_ALWAYS_INLINE void prefetchSlot(size_t home) const { __builtin_prefetch(&slots_[home]); }
  // These take the slot that candidate() gave.
  RELJOIN_ALWAYS_INLINE void prefetchGroup(size_t candidate) const {
    __builtin_prefetch(&entries_[slots_[candidate].group]);
  }
  // The first few texts of the group, whose entries stand together.
  RELJOIN_ALWAYS_INLINE void prefetchTexts(size_t candidate) const {
    uint32_t g = slots_[candidate].group;
    for (uint32_t end = g + 4; g != end; ++g) {
      const uint32_t entry = entries_[g];
      __builtin_prefetch(run_.data + (entry & ~kLast));
      if (entry & kLast) return;
    }
  }

 private:
  struct Build;
  // An entry is a text's start; the top bit marks the last text of a group.
  static constexpr uint32_t kLast = uint32_t{1} << 31;

  // The steps of a build, in order.
  static void checkLimits(const TupleRun& run, size_t texts);
  // Partitions, a power of two: about one per thread that the run is
  // worth, and enough that a partition's slots have 16-bit numbers; sets
  // partitionBits_.
  size_t choosePartitions(const TupleRun& run, size_t texts, const WorkerPool& pool);
  // The texts of each partition in their blocks, by the hash of each
  // text's key; gives an estimate of the distinct keys.
  size_t hashTexts(Build& build, WorkerPool& pool);
  // An empty table for `keys` distinct keys.
  void sizeTable(Build& build, size_t keys);
  // Each partition's starts together, in the run's order, at the place
  // that its groups will take.
  void gatherPartitions(Build& build, WorkerPool& pool);
  // What one thread keeps for the partition it builds.
  struct Scratch {
    std::vector<uint16_t> narrow;  // slot numbers of up to 16 bits
    std::vector<uint32_t> wide;    // of more, where a partition has that many slots
    std::vector<uint32_t> starts;  // the partition's starts while its groups take their place
  };
  // Partition p's keys into their slots, then its groups over its starts;
  // sets build.full, and leaves the starts as they were, when the table
  // turns out too small.
  void buildPartition(Build& build, size_t p, Scratch& scratch);
  // The starts of partition p back, if its groups took their place.
  void unlayPartition(Build& build, size_t p);
  // The hash of the key of the text at `start`, as the first pass made it,
  // within partition p.
  uint32_t hashAt(uint32_t start, size_t p, std::string_view* values) const;
  // The keys of partition p into their slots, noting the slot of its k-th
  // text in slotOf[k]; false when the table is too small.
  template <class SlotNumber>
  bool insertKeys(Build& build, size_t p, SlotNumber* slotOf);
  template <class SlotNumber>
  void layOutGroups(Build& build, size_t p, const SlotNumber* slotOf,
                    std::vector<uint32_t>& starts);
  void placeGroups(size_t p, size_t at);

  struct Slot {
    uint32_t hash;
    uint32_t group;  // its first entry; kNone: an empty slot
  };

  // The table is cut into partitions, one per building thread; a key's
  // slots lie in the partition that the top bits of its hash choose, at a
  // place the other bits choose, and probing wraps around within it.
  // The slot after s, wrapping around within the partition that ends at
  // `end`, which a lookup works out once.
  size_t nextSlot(size_t s, size_t end) const {
    return s + 1 == end ? s + 1 - partitionSlots_ : s + 1;
  }
  size_t partitionEnd(uint32_t hash) const { return (partitionOf(hash) + 1) * partitionSlots_; }
  // A shift of the hash widened to 64 bits, so that one partition (a shift
  // by 32) takes no branch.
  size_t partitionOf(uint32_t hash) const { return uint64_t{hash} >> (32 - partitionBits_); }

  TupleText textAt(uint32_t entry) const {
    const char* p = run_.data + (entry & ~kLast);
    return TupleText(p, static_cast<size_t>(findLineFeed(p, runEnd_) - p));
  }
  // A key of one field, the most common, is compared in line.
  bool keyEquals(TupleText text, const std::string_view* values) const {
    if (key_.size() == 1) return sameBytes(Ertek(text, key_[0]), values[0]);
    return keyEqualsMany(text, values);
  }
  bool keyEqualsMany(TupleText text, const std::string_view* values) const {
    return keyFields_.equal(text, values);
  }
  // The key's values in `text`, one per position.
  void keyValues(TupleText text, std::string_view* values) const {
    if (key_.size() == 1) {
      values[0] = Ertek(text, key_[0]);
    } else {
      keyFields_.read(text, values);
    }
  }
  // The same for the text at `start`: a key of one field is found by one
  // search per field from the start, without the text's end.
  bool keyEqualsAt(const char* start, const std::string_view* values) const {
    std::string_view value;
    if (key_.size() == 1 && keyAt(start, value)) return sameBytes(value, values[0]);
    return keyEquals(text(start), values);
  }
  // The value of a key of one field in the text at `start`, as Ertek()
  // gives it; false where the search would go on past its checkpoint
  // (join/field_end.h), for the slower path to find.
  bool keyAt(const char* start, std::string_view& value) const {
    const char* near = fieldSearchEnd(start, runEnd_);
    const char* p = start;
    for (int32_t field = 0;; ++field) {
      const char* end = findFieldEnd(p, near);
      if (end == near && near != runEnd_) return false;
      if (field == key_[0]) {
        value = std::string_view(p, static_cast<size_t>(end - p));
        return true;
      }
      if (end == near || *end == '\n') {  // the text has no such field
        value = std::string_view();
        return true;
      }
      p = end + 1;
    }
  }

  TupleRun run_;
  const char* runEnd_;
  std::vector<int32_t> key_;
  KeyFields keyFields_;  // key_, for a key of several fields
  HugeArray<Slot> slots_;
  HugeArray<uint32_t> entries_;
  unsigned partitionBits_ = 0;
  size_t partitionSlots_ = 16;
};

#endif  // RELJOIN_JOIN_JOIN_INDEX_H_
