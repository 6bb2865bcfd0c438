#include "join/join_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "join/key_hash.h"
#include "platform/test_knobs.h"

namespace {

constexpr size_t kMaxKeys = 64;  // key values kept on the stack

// An estimate of the number of distinct key hashes seen (HyperLogLog, 1024
// registers: about 3% off).
class KeySketch {
 public:
  void add(uint32_t h) {
    const uint32_t rest = h >> kBits;
    const uint8_t rank =
        static_cast<uint8_t>(rest == 0 ? 33 - kBits : __builtin_clz(rest) - kBits + 1);
    uint8_t& r = registers_[h & (kRegisters - 1)];
    if (rank > r) r = rank;
  }
  // Every index pays for these two, however few its texts, so they take
  // no branch per register and no call of the maths library's.
  void merge(const KeySketch& other) {
    for (size_t j = 0; j < kRegisters; ++j) {
      registers_[j] = std::max(registers_[j], other.registers_[j]);
    }
  }
  size_t estimate() const {
    // The sum of 2^-r over the registers, in units of 2^-kMaxRank: exact,
    // as the sum in doubles was.
    uint64_t units = 0;
    size_t zeros = 0;
    for (uint8_t r : registers_) {
      units += uint64_t{1} << (kMaxRank - r);
      zeros += r == 0 ? 1 : 0;
    }
    const double sum = std::ldexp(static_cast<double>(units), -static_cast<int>(kMaxRank));
    const double m = kRegisters;
    double e = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    if (e <= 2.5 * m && zeros > 0) e = m * std::log(m / static_cast<double>(zeros));
    return static_cast<size_t>(e);
  }

 private:
  static constexpr unsigned kBits = 10;
  static constexpr size_t kRegisters = size_t{1} << kBits;
  static constexpr size_t kMaxRank = 33 - kBits;
  uint8_t registers_[kRegisters] = {};
};

// Room for the key values of one text.
class KeyValues {
 public:
  explicit KeyValues(size_t n) {
    if (n > kMaxKeys) many_.resize(n);
  }
  std::string_view* get() { return many_.empty() ? few_ : many_.data(); }

 private:
  std::string_view few_[kMaxKeys];
  std::vector<std::string_view> many_;
};

}  // namespace

// What a build keeps per text until the groups are laid out: each text's
// start, in the index's own entries. The first pass puts each stretch's
// texts at the stretch's own place, sorted by partition (a block per
// partition, in the run's order); they are then gathered, partition after
// partition, so that each partition's groups are laid out over its own
// texts' starts.
struct JoinIndex::Build {
  Build(const TupleRun& r, const Stretches& s, size_t p)
      : run(r),
        stretches(s),
        n(s.total()),
        partitions(p),
        blocks(s.count() * p + 1, 0),
        base(p + 1, 0) {}

  const TupleRun& run;
  const Stretches& stretches;
  const size_t n;
  const size_t partitions;
  std::vector<uint32_t> blocks;  // [stretch][partition]: where its block starts; then the end
  std::vector<size_t> base;      // partition p's texts, then groups, are at [base[p], base[p + 1])
  std::vector<char> laidOut;     // per partition: its starts are entries now
  std::atomic<bool> full{false};
};

namespace {

// The most partitions: their counts per stretch of the run stay small.
constexpr size_t kMostPartitions = size_t{1} << 12;
// Slots whose number within their partition fits in 16 bits.
constexpr size_t kNarrowSlots = size_t{1} << 16;
// Pieces of the run times partitions: the blocks of texts.
constexpr size_t kMostCounts = size_t{1} << 20;

}  // namespace

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : run_(run), runEnd_(run.data + run.size), key_(key), keyFields_(key) {
  checkLimits(run, run.count);
  const size_t partitions = choosePartitions(run, run.count, pool);
  const size_t stretchBytes =
      std::max(pool.morselBytes() * 4, run.size / std::max<size_t>(1, kMostCounts / partitions));
  // Every array of the build is sized by the texts as counted here, which
  // a mapped input that changes may make other than the run's own count.
  const Stretches stretches(run, stretchBytes, pool);
  checkLimits(run, stretches.total());
  Build build(run, stretches, partitions);
  entries_.reset(build.n == 0 ? 1 : build.n);
  size_t keys = std::min<size_t>(build.n, hashTexts(build, pool) / 10 * 11 + 16);
  passTestStep("index keys");
  build.laidOut.assign(partitions, 0);
  std::vector<Scratch> scratch(static_cast<size_t>(pool.threads()));
  for (bool gathered = false;;) {
    sizeTable(build, keys);
    if (!gathered) gatherPartitions(build, pool);
    gathered = true;
    pool.forEach(partitions, [&](int worker, size_t p) {
      buildPartition(build, p, scratch[static_cast<size_t>(worker)]);
    });
    if (!build.full) break;
    // The sketch fell short, or the keys lean to one partition: a table
    // twice the size, and the partitions laid out already back to their
    // texts in the run's order.
    build.full = false;
    keys *= 2;
    pool.forEach(partitions, [&](int, size_t p) { unlayPartition(build, p); });
  }
}

void JoinIndex::checkLimits(const TupleRun& run, size_t texts) {
  if (texts > kMaxTuples || run.size > kMaxBytes) {
    throw std::length_error("relation too large to index: more than " + std::to_string(kMaxTuples) +
                            " tuples or " + std::to_string(kMaxBytes) +
                            " bytes of tuple text in one relation");
  }
}

size_t JoinIndex::choosePartitions(const TupleRun& run, size_t texts, const WorkerPool& pool) {
  // Room in a partition's first table for every text's own key twice over,
  // so that a table that has to grow once still numbers its slots in 16
  // bits.
  const size_t forSlots = (texts + texts / 3 + 1) / (kNarrowSlots / 2) + 1;
  const size_t wanted = std::max(static_cast<size_t>(pool.threadsFor(run.size)), forSlots);
  size_t partitions = 1;
  unsigned bits = 0;
  while (partitions < wanted && partitions < kMostPartitions) {
    partitions *= 2;
    ++bits;
  }
  partitionBits_ = bits;
  return partitions;
}

void JoinIndex::sizeTable(Build& build, size_t keys) {
  // A slot per key, at most three quarters full; never fewer than 16 per
  // partition. Any number of slots will do, so none sit idle for want of a
  // power of two.
  const size_t slots = keys + keys / 3 + 1;
  partitionSlots_ = std::max<size_t>(16, (slots + build.partitions - 1) / build.partitions);
  slots_.reset(partitionSlots_ * build.partitions);
}

size_t JoinIndex::hashTexts(Build& build, WorkerPool& pool) {
  // A stretch per task: hash each text's key, count the texts of each
  // partition, and put them in their blocks. On the way, a sketch of how
  // many distinct keys there are, so that the table need not have a slot
  // for every text. A hash's top bits name its text's partition once and
  // for all, whatever the bytes hold later. Texts counted that the task no
  // longer finds (the bytes changed under a mapped input) are the run's
  // first text, so that every place is filled.
  const TupleRun& run = build.run;
  const Stretches& stretches = build.stretches;
  const size_t partitions = build.partitions;
  struct alignas(64) Own {  // one thread's, on cache lines of its own
    KeySketch sketch;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> next;
  };
  std::vector<Own> own(static_cast<size_t>(pool.threads()));
  uint32_t* starts = &entries_[0];
  pool.forEach(stretches.count(), [&](int worker, size_t c) {
    Own& o = own[static_cast<size_t>(worker)];
    KeyValues values(key_.size());
    std::string_view* const keyValue = values.get();
    // Sized once for the stretch, then written in place: a text's own
    // steps are few, and a growing list's checks would be a good part.
    const size_t lines = stretches.lines(c);
    o.starts.resize(lines);
    o.hashes.resize(lines);
    uint32_t* const ownStarts = o.starts.data();
    uint32_t* const ownHashes = o.hashes.data();
    uint32_t* block = &build.blocks[c * partitions];
    size_t seen = 0;
    const auto keep = [&](TupleText t, uint32_t h) {
      o.sketch.add(h);
      ++block[partitionOf(h)];
      ownStarts[seen] = static_cast<uint32_t>(t.data() - run.data);
      ownHashes[seen] = h;
      ++seen;
    };
    if (key_.size() == 1) {  // the most common key, hashed in line
      const int32_t field = key_[0];
      stretches.forEachCountedLine(c, [&](TupleText t) { keep(t, hashBytes(Ertek(t, field))); });
    } else {
      stretches.forEachCountedLine(c, [&](TupleText t) {
        keyValues(t, keyValue);
        keep(t, keyHash(keyValue, key_.size()));
      });
    }
    if (seen < lines) {
      keyValues(textAt(0), keyValue);
      const uint32_t first = static_cast<uint32_t>(keyHash(keyValue, key_.size()) &
                                                   (uint64_t{UINT32_MAX} >> partitionBits_));
      std::fill(ownStarts + seen, ownStarts + lines, 0u);
      std::fill(ownHashes + seen, ownHashes + lines, first);
      block[partitionOf(first)] += static_cast<uint32_t>(lines - seen);
    }
    o.next.resize(partitions);
    uint32_t at = static_cast<uint32_t>(stretches.firstLine(c));
    for (size_t p = 0; p < partitions; ++p) {
      const uint32_t texts = block[p];
      block[p] = at;
      o.next[p] = at;
      at += texts;
    }
    for (size_t k = 0; k < o.hashes.size(); ++k) {
      const uint32_t to = o.next[partitionOf(o.hashes[k])]++;
      starts[to] = o.starts[k];
    }
  });
  build.blocks.back() = static_cast<uint32_t>(build.n);
  for (size_t p = 0; p < partitions; ++p) {
    size_t texts = 0;
    for (size_t c = 0; c < stretches.count(); ++c) {
      texts += build.blocks[c * partitions + p + 1] - build.blocks[c * partitions + p];
    }
    build.base[p + 1] = build.base[p] + texts;
  }
  for (size_t w = 1; w < own.size(); ++w) own[0].sketch.merge(own[w].sketch);
  return own[0].sketch.estimate();
}

void JoinIndex::gatherPartitions(Build& build, WorkerPool& pool) {
  // Through the table's memory, two starts to a slot, which the table
  // overwrites once the starts are back; a table too small for that has a
  // place of its own for them.
  HugeArray<uint32_t> own;
  const bool inTable = slots_.size() * 2 >= build.n;
  if (!inTable) own.reset(build.n == 0 ? 1 : build.n);
  uint32_t* const starts = &entries_[0];
  uint32_t* const other = inTable ? nullptr : &own[0];
  const auto put = [&](size_t i, uint32_t start) {
    if (other != nullptr) {
      other[i] = start;
    } else if (i % 2 == 0) {
      slots_[i / 2].hash = start;
    } else {
      slots_[i / 2].group = start;
    }
  };
  const auto got = [&](size_t i) {
    if (other != nullptr) return other[i];
    return i % 2 == 0 ? slots_[i / 2].hash : slots_[i / 2].group;
  };
  const size_t partitions = build.partitions;
  pool.forEach(partitions, [&](int, size_t p) {
    size_t at = build.base[p];
    for (size_t c = 0; c < build.stretches.count(); ++c) {
      const uint32_t end = build.blocks[c * partitions + p + 1];
      for (uint32_t i = build.blocks[c * partitions + p]; i < end; ++i) put(at++, starts[i]);
    }
  });
  pool.forEach(partitions, [&](int, size_t p) {
    for (size_t i = build.base[p]; i < build.base[p + 1]; ++i) starts[i] = got(i);
  });
}

void JoinIndex::buildPartition(Build& build, size_t p, Scratch& scratch) {
  const size_t count = build.base[p + 1] - build.base[p];
  if (partitionSlots_ <= kNarrowSlots) {
    if (scratch.narrow.size() < count) scratch.narrow.resize(count);
    if (!insertKeys(build, p, scratch.narrow.data())) return;
    layOutGroups(build, p, scratch.narrow.data(), scratch.starts);
  } else {
    if (scratch.wide.size() < count) scratch.wide.resize(count);
    if (!insertKeys(build, p, scratch.wide.data())) return;
    layOutGroups(build, p, scratch.wide.data(), scratch.starts);
  }
  build.laidOut[p] = 1;
}

void JoinIndex::unlayPartition(Build& build, size_t p) {
  // Its entries, unmarked, are its starts: in another order than the
  // run's, but each key's in the run's order, which is all that a layout
  // keeps.
  if (!build.laidOut[p]) return;
  build.laidOut[p] = 0;
  for (size_t i = build.base[p]; i < build.base[p + 1]; ++i) entries_[i] &= ~kLast;
}

RELJOIN_ALWAYS_INLINE uint32_t JoinIndex::hashAt(uint32_t start, size_t p,
                                                 std::string_view* values) const {
  uint32_t h;
  if (key_.size() == 1) {
    std::string_view value;
    if (!keyAt(run_.data + start, value)) value = Ertek(textAt(start), key_[0]);
    h = hashBytes(value);
  } else {
    keyValues(textAt(start), values);
    h = keyHash(values, key_.size());
  }
  // Bytes that changed since the first pass may name another partition;
  // the text stays in the one that it was counted in.
  const uint32_t within = static_cast<uint32_t>(uint64_t{UINT32_MAX} >> partitionBits_);
  return (h & within) | static_cast<uint32_t>(uint64_t{p} << (32 - partitionBits_));
}

template <class SlotNumber>
bool JoinIndex::insertKeys(Build& build, size_t p, SlotNumber* slotOf) {
  // Each partition finds its keys. Until the groups are laid out, a slot
  // holds where its key's first text starts, and a key met before is
  // compared with that text. Each text's key is hashed again here, which
  // costs less than keeping 4 bytes a text at the peak; the texts are
  // fetched well ahead, then the slot of each, and once that has arrived,
  // the texts that a compare there will read.
  const size_t begin = p * partitionSlots_;
  const size_t end = begin + partitionSlots_;
  std::fill(&slots_[begin], &slots_[end], Slot{0, kNone});
  // The sketch may fall short; a partition that fills up says so rather
  // than let a probe run around it for ever.
  const size_t mostKeys = partitionSlots_ / 8 * 7;
  size_t keys = 0;
  KeyValues values(key_.size());
  const uint32_t* const starts = &entries_[0] + build.base[p];
  const size_t count = build.base[p + 1] - build.base[p];
  // Each text's hash and home slot are found once, when its slot is
  // fetched, and kept for the two later looks in a ring of the texts ahead.
  constexpr size_t kAhead = 16;
  constexpr size_t kTextsAhead = 2 * kAhead;
  uint32_t hashes[kAhead];
  size_t homes[kAhead];
  for (size_t k = 0; k < count && k < kTextsAhead; ++k) __builtin_prefetch(run_.data + starts[k]);
  for (size_t k = 0; k < count && k < kAhead; ++k) {
    hashes[k] = hashAt(starts[k], p, values.get());
    homes[k] = home(hashes[k]);
    __builtin_prefetch(&slots_[homes[k]]);
  }
  for (size_t k = 0; k < count; ++k) {
    const size_t r = k % kAhead;
    const uint32_t h = hashes[r];
    const size_t at = homes[r];
    if (k + kAhead / 2 < count) {
      const size_t m = (k + kAhead / 2) % kAhead;
      const Slot& slot = slots_[homes[m]];
      if (slot.hash == hashes[m] && slot.group != kNone) __builtin_prefetch(run_.data + slot.group);
    }
    if (k + kTextsAhead < count) __builtin_prefetch(run_.data + starts[k + kTextsAhead]);
    if (k + kAhead < count) {
      hashes[r] = hashAt(starts[k + kAhead], p, values.get());
      homes[r] = home(hashes[r]);
      __builtin_prefetch(&slots_[homes[r]]);
    }
    const uint32_t start = starts[k];
    bool valuesReady = false;
    for (size_t s = at;; s = s + 1 == end ? begin : s + 1) {
      Slot& slot = slots_[s];
      if (slot.group == kNone) {
        slot = Slot{h, start};
        if (++keys > mostKeys) {
          build.full = true;
          return false;
        }
      } else if (slot.hash != h) {
        continue;
      } else {
        if (!valuesReady) {
          if (key_.size() != 1 || !keyAt(run_.data + start, values.get()[0])) {
            keyValues(textAt(start), values.get());
          }
          valuesReady = true;
        }
        if (!keyEqualsAt(run_.data + slot.group, values.get())) continue;
      }
      slotOf[k] = static_cast<SlotNumber>(s - begin);
      break;
    }
  }
  return true;
}

template <class SlotNumber>
void JoinIndex::layOutGroups(Build& build, size_t p, const SlotNumber* slotOf,
                             std::vector<uint32_t>& starts) {
  // The groups follow one another, partition by partition and, within one,
  // in slot order, over the partition's own starts (a copy of which it
  // reads): count each key's texts, give each group its place, then put
  // each start in its group, in the run's order. A slot counts its group's
  // entries off as they are filled, then points back to the first (the
  // groups of a partition stand in slot order, so a group starts where the
  // one before it ends). Whether a slot is empty follows no pattern, so the
  // passes over the slots choose by value rather than by branch.
  const size_t begin = p * partitionSlots_;
  const size_t first = build.base[p];
  const size_t count = build.base[p + 1] - first;
  starts.assign(&entries_[0] + first, &entries_[0] + first + count);
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    uint32_t& group = slots_[s].group;
    group = group == kNone ? kNone : 0;
  }
  for (size_t k = 0; k < count; ++k) ++slots_[begin + slotOf[k]].group;
  placeGroups(p, first);
  std::fill(&entries_[0] + first, &entries_[0] + first + count, 0u);
  for (size_t k = 0; k < count; ++k) entries_[slots_[begin + slotOf[k]].group++] = starts[k];
  // Each group's end is where its slot's count stopped: its last entry is
  // marked, and the slot points to the group's first. An empty slot marks
  // a word of no group's.
  uint32_t groupStart = static_cast<uint32_t>(first);
  uint32_t nowhere = 0;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    const bool empty = slot.group == kNone;
    const uint32_t end = empty ? groupStart : slot.group;
    uint32_t* last = empty ? &nowhere : &entries_[end - 1];
    *last |= kLast;
    slot.group = empty ? kNone : groupStart;
    groupStart = end;
  }
}

void JoinIndex::placeGroups(size_t p, size_t at) {
  // A slot's count becomes where its group starts.
  const size_t begin = p * partitionSlots_;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    const bool empty = slot.group == kNone;
    const uint32_t count = empty ? 0 : slot.group;
    slot.group = empty ? kNone : static_cast<uint32_t>(at);
    at += count;
  }
}
