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
  void merge(const KeySketch& other) {
    for (size_t j = 0; j < kRegisters; ++j) {
      if (other.registers_[j] > registers_[j]) registers_[j] = other.registers_[j];
    }
  }
  size_t estimate() const {
    double sum = 0;
    size_t zeros = 0;
    for (uint8_t r : registers_) {
      sum += std::ldexp(1.0, -r);
      zeros += r == 0;
    }
    const double m = kRegisters;
    double e = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    if (e <= 2.5 * m && zeros > 0) e = m * std::log(m / static_cast<double>(zeros));
    return static_cast<size_t>(e);
  }

 private:
  static constexpr unsigned kBits = 10;
  static constexpr size_t kRegisters = size_t{1} << kBits;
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

void keyValues(TupleText text, const std::vector<int32_t>& key, std::string_view* values) {
  for (size_t k = 0; k < key.size(); ++k) values[k] = Ertek(text, key[k]);
}

}  // namespace

bool JoinIndex::keyEquals(TupleText text, const std::string_view* values) const {
  for (size_t k = 0; k < key_.size(); ++k) {
    if (!sameBytes(Ertek(text, key_[k]), values[k])) return false;
  }
  return true;
}

// What a build keeps per text until the groups are laid out. A text's
// partition, in the run's order, until each partition's starts stand
// together in entries_; then the number of its key's slot within its
// partition, in that order.
struct JoinIndex::Build {
  Build(const TupleRun& r, size_t texts, size_t p)
      : run(r), n(texts), partitions(p), narrow(texts == 0 ? 1 : texts), base(p + 1, 0) {}

  const TupleRun& run;
  const size_t n;
  const size_t partitions;
  HugeArray<uint16_t> narrow;  // partitions, then slot numbers of up to 16 bits
  HugeArray<uint32_t> wide;    // slot numbers of more, where a partition has that many slots
  std::vector<size_t> base;    // partition p's texts are [base[p], base[p + 1])
  std::atomic<bool> full{false};
};

namespace {

// The most partitions: their counts per stretch of the run stay small.
constexpr size_t kMostPartitions = size_t{1} << 12;
// Slots whose number within their partition fits in 16 bits.
constexpr size_t kNarrowSlots = size_t{1} << 16;
// Pieces of the run times partitions: the counts of the texts of each.
constexpr size_t kMostCounts = size_t{1} << 20;

}  // namespace

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : run_(run), runEnd_(run.data + run.size), key_(key) {
  checkLimits(run, run.count);
  const size_t partitions = choosePartitions(run, run.count, pool);
  const size_t stretchBytes =
      std::max(pool.morselBytes() * 4, run.size / std::max<size_t>(1, kMostCounts / partitions));
  // Every array of the build is sized by the texts as counted here, which
  // a mapped input that changes may make other than the run's own count.
  const Stretches stretches(run, stretchBytes, pool);
  checkLimits(run, stretches.total());
  Build build(run, stretches.total(), partitions);
  size_t keys = std::min<size_t>(build.n, hashTexts(build, stretches, pool) / 10 * 11 + 16);
  passTestStep("index keys");
  for (;;) {
    sizeTable(build, keys);
    if (partitionSlots_ <= kNarrowSlots) {
      pool.forEach(partitions, [&](int, size_t p) { insertKeys(build, p, &build.narrow[0]); });
    } else {
      if (build.wide.size() == 0) build.wide.reset(build.n == 0 ? 1 : build.n);
      pool.forEach(partitions, [&](int, size_t p) { insertKeys(build, p, &build.wide[0]); });
    }
    if (!build.full) break;
    // The sketch fell short, or the keys lean to one partition: a table
    // twice the size.
    build.full = false;
    keys *= 2;
  }
  if (partitionSlots_ <= kNarrowSlots) {
    layOutGroups(build, pool, &build.narrow[0]);
  } else {
    layOutGroups(build, pool, &build.wide[0]);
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

uint32_t JoinIndex::hashIn(size_t p, uint32_t start, std::string_view* values) const {
  keyValues(textAt(start), key_, values);
  const uint32_t h = keyHash(values, key_.size());
  if (partitionBits_ == 0) return h;
  const unsigned low = 32 - partitionBits_;
  return (h & ((uint32_t{1} << low) - 1)) | (static_cast<uint32_t>(p) << low);
}

size_t JoinIndex::hashTexts(Build& build, const Stretches& stretches, WorkerPool& pool) {
  // Two passes over the run, a stretch per task: the first hashes each text's
  // key, notes its partition and counts the texts of each partition in each
  // stretch; the second puts each text's start in its partition's place. On
  // the way, a sketch of how many distinct keys there are, so that the
  // table need not have a slot for every text. A text that the second pass
  // no longer finds (the bytes changed under a mapped input) is the run's
  // first text, so that every place is filled.
  const TupleRun& run = build.run;
  const size_t partitions = build.partitions;
  entries_.reset(build.n == 0 ? 1 : build.n);
  std::vector<uint32_t> at(stretches.count() * partitions, 0);  // [stretch][partition]
  std::vector<KeySketch> sketches(static_cast<size_t>(pool.threads()));
  uint16_t* partitionOfText = &build.narrow[0];
  pool.forEach(stretches.count(), [&](int worker, size_t c) {
    size_t i = stretches.firstLine(c);
    const size_t end = i + stretches.lines(c);
    KeyValues values(key_.size());
    KeySketch& sketch = sketches[static_cast<size_t>(worker)];
    uint32_t* count = &at[c * partitions];
    stretches.forEachCountedLine(c, [&](TupleText t) {
      keyValues(t, key_, values.get());
      const uint32_t h = keyHash(values.get(), key_.size());
      sketch.add(h);
      const size_t p = partitionOf(h);
      partitionOfText[i++] = static_cast<uint16_t>(p);
      ++count[p];
    });
    for (; i < end; ++i) {
      partitionOfText[i] = 0;
      ++count[0];
    }
  });
  for (size_t p = 0; p < partitions; ++p) {
    size_t next = build.base[p];
    for (size_t c = 0; c < stretches.count(); ++c) {
      const size_t texts = at[c * partitions + p];
      at[c * partitions + p] = static_cast<uint32_t>(next);
      next += texts;
    }
    build.base[p + 1] = next;
  }
  pool.forEach(stretches.count(), [&](int, size_t c) {
    size_t i = stretches.firstLine(c);
    const size_t end = i + stretches.lines(c);
    uint32_t* place = &at[c * partitions];
    stretches.forEachCountedLine(c, [&](TupleText t) {
      entries_[place[partitionOfText[i++]]++] = static_cast<uint32_t>(t.data() - run.data);
    });
    for (; i < end; ++i) entries_[place[partitionOfText[i]]++] = 0;
  });
  for (size_t w = 1; w < sketches.size(); ++w) sketches[0].merge(sketches[w]);
  return sketches[0].estimate();
}

template <class SlotNumber>
void JoinIndex::insertKeys(Build& build, size_t p, SlotNumber* slotOf) {
  // Each partition finds its keys. Until the groups are laid out, a slot
  // holds where its key's first text starts, and a key met before is
  // compared with that text. Each text is hashed a little ahead, so that
  // its text, then its slot, then the first text that the slot names
  // arrive in the cache before they are needed.
  const size_t begin = p * partitionSlots_;
  const size_t end = begin + partitionSlots_;
  std::fill(&slots_[begin], &slots_[end], Slot{0, kNone});
  // The sketch may fall short; a partition that fills up says so rather
  // than let a probe run around it for ever.
  const size_t mostKeys = partitionSlots_ / 8 * 7;
  size_t keys = 0;
  KeyValues values(key_.size());
  const size_t first = build.base[p];
  const size_t last = build.base[p + 1];
  constexpr size_t kAhead = 16;  // a power of two
  uint32_t hashes[kAhead];
  for (size_t j = first; j < last && j < first + kAhead; ++j) {
    __builtin_prefetch(run_.data + entries_[j]);
  }
  for (size_t j = first; j < last && j < first + kAhead / 2; ++j) {
    hashes[j % kAhead] = hashIn(p, entries_[j], values.get());
  }
  for (size_t j = first; j < last; ++j) {
    if (j + kAhead < last) __builtin_prefetch(run_.data + entries_[j + kAhead]);
    if (j + kAhead / 2 < last) {
      const uint32_t ahead = hashIn(p, entries_[j + kAhead / 2], values.get());
      hashes[(j + kAhead / 2) % kAhead] = ahead;
      const Slot& slot = slots_[home(ahead)];
      __builtin_prefetch(&slot);
      if (slot.hash == ahead && slot.group != kNone) __builtin_prefetch(run_.data + slot.group);
    }
    const uint32_t h = hashes[j % kAhead];
    const uint32_t start = entries_[j];
    bool valuesReady = false;
    for (size_t s = home(h);; s = s + 1 == end ? begin : s + 1) {
      Slot& slot = slots_[s];
      if (slot.group == kNone) {
        slot = Slot{h, start};
        if (++keys > mostKeys) {
          build.full = true;
          return;
        }
      } else if (slot.hash != h) {
        continue;
      } else {
        if (!valuesReady) {
          keyValues(textAt(start), key_, values.get());
          valuesReady = true;
        }
        if (!keyEquals(textAt(slot.group), values.get())) continue;
      }
      slotOf[j] = static_cast<SlotNumber>(s - begin);
      break;
    }
  }
}

template <class SlotNumber>
void JoinIndex::layOutGroups(Build& build, WorkerPool& pool, const SlotNumber* slotOf) {
  // The groups follow one another, partition by partition and, within one,
  // in slot order: count each key's texts, give each group its place, then
  // put each start in its group. The partition's starts leave entries_ for
  // a copy of the thread's own first, since the groups take their places.
  std::vector<std::vector<uint32_t>> starts(static_cast<size_t>(pool.threads()));
  pool.forEach(build.partitions, [&](int worker, size_t p) {
    std::vector<uint32_t>& own = starts[static_cast<size_t>(worker)];
    own.assign(&entries_[0] + build.base[p], &entries_[0] + build.base[p + 1]);
    countTexts(build, p, slotOf);
    placeGroups(p, build.base[p]);
    fillGroups(build, p, slotOf, own);
  });
}

template <class SlotNumber>
void JoinIndex::countTexts(Build& build, size_t p, const SlotNumber* slotOf) {
  const size_t begin = p * partitionSlots_;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    if (slots_[s].group != kNone) slots_[s].group = 0;
  }
  const size_t last = build.base[p + 1];
  for (size_t j = build.base[p]; j < last; ++j) ++slots_[begin + slotOf[j]].group;
}

void JoinIndex::placeGroups(size_t p, size_t at) {
  // A slot's count becomes where its group starts; the entries of the
  // group are cleared, the last one marked.
  const size_t begin = p * partitionSlots_;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    if (slot.group == kNone) continue;
    const uint32_t count = slot.group;
    std::fill(&entries_[at], &entries_[at] + count - 1, 0u);
    entries_[at + count - 1] = kLast;
    slot.group = static_cast<uint32_t>(at);
    at += count;
  }
}

template <class SlotNumber>
void JoinIndex::fillGroups(Build& build, size_t p, const SlotNumber* slotOf,
                           const std::vector<uint32_t>& starts) {
  // Texts in run order, each to the next free entry of its group; a slot
  // counts its group's entries off as they are filled, then points back to
  // the first (the groups of a partition stand in slot order, so a group
  // starts where the one before it ends).
  const size_t begin = p * partitionSlots_;
  const size_t first = build.base[p];
  const size_t last = build.base[p + 1];
  for (size_t j = first; j < last; ++j) {
    entries_[slots_[begin + slotOf[j]].group++] |= starts[j - first];
  }
  uint32_t groupStart = static_cast<uint32_t>(first);
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    if (slot.group == kNone) continue;
    const uint32_t end = slot.group;
    slot.group = groupStart;
    groupStart = end;
  }
}
