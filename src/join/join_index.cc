#include "join/join_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "join/key_hash.h"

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

// What a build keeps per text until the groups are laid out: the texts of
// each partition together, in the run's order, so that each thread reads
// only its own.
struct JoinIndex::Build {
  struct Text {
    uint32_t start;
    uint32_t hash;  // its key's hash; once inserted, its key's slot
  };

  Build(const TupleRun& r, size_t p)
      : run(r), n(r.count), partitions(p), texts(n), base(p + 1, 0) {}

  const TupleRun& run;
  const size_t n;
  const size_t partitions;
  HugeArray<Text> texts;
  std::vector<size_t> base;  // partition p's texts are [base[p], base[p + 1])
  std::atomic<bool> full{false};
};

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : run_(run), runEnd_(run.data + run.size), key_(key) {
  checkLimits(run);
  Build build(run, choosePartitions(run, pool));
  size_t keys = std::min<size_t>(build.n, hashTexts(build, pool) / 10 * 11 + 16);
  for (;;) {
    sizeTable(build, keys);
    pool.run(build.partitions, [&](int, size_t p) { insertKeys(build, p); });
    if (!build.full) break;
    // The sketch fell short, or the keys lean to one partition: a table
    // twice the size.
    build.full = false;
    keys *= 2;
    pool.run(build.partitions, [&](int, size_t p) { hashAgain(build, p); });
  }
  layOutGroups(build, pool);
}

void JoinIndex::checkLimits(const TupleRun& run) {
  if (run.count > kMaxTuples || run.size > kMaxBytes) {
    throw std::length_error("relation too large to index: more than " + std::to_string(kMaxTuples) +
                            " tuples or " + std::to_string(kMaxBytes) +
                            " bytes of tuple text in one relation");
  }
}

size_t JoinIndex::choosePartitions(const TupleRun& run, const WorkerPool& pool) {
  size_t partitions = 1;
  unsigned bits = 0;
  while (partitions < static_cast<size_t>(pool.threadsFor(run.size)) && partitions < 64) {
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
  // Two passes over the run, a morsel per task: the first hashes each
  // text's key and counts the texts of each partition in each morsel, the
  // second puts each text in its partition's place. The hashes wait in
  // entries_, which the groups fill only later. On the way, a sketch of how
  // many distinct keys there are, so that the table need not have a slot
  // for every text.
  const TupleRun& run = build.run;
  const size_t partitions = build.partitions;
  entries_.reset(build.n == 0 ? 1 : build.n);
  MorselLines morsels(run, pool.morselBytes() * 4, pool);
  std::vector<size_t> at(morsels.count() * partitions, 0);  // [morsel][partition]
  std::vector<KeySketch> sketches(static_cast<size_t>(pool.threads()));
  pool.run(morsels.count(), [&](int worker, size_t c) {
    size_t i = morsels.firstLine(c);
    KeyValues values(key_.size());
    KeySketch& sketch = sketches[static_cast<size_t>(worker)];
    size_t* count = &at[c * partitions];
    morsels.forEachLine(c, [&](TupleText t) {
      keyValues(t, key_, values.get());
      const uint32_t h = keyHash(values.get(), key_.size());
      entries_[i++] = h;
      sketch.add(h);
      ++count[partitionOf(h)];
    });
  });
  for (size_t p = 0; p < partitions; ++p) {
    size_t next = build.base[p];
    for (size_t c = 0; c < morsels.count(); ++c) {
      const size_t texts = at[c * partitions + p];
      at[c * partitions + p] = next;
      next += texts;
    }
    build.base[p + 1] = next;
  }
  pool.run(morsels.count(), [&](int, size_t c) {
    size_t i = morsels.firstLine(c);
    size_t* place = &at[c * partitions];
    morsels.forEachLine(c, [&](TupleText t) {
      const uint32_t h = entries_[i++];
      build.texts[place[partitionOf(h)]++] =
          Build::Text{static_cast<uint32_t>(t.data() - run.data), h};
    });
  });
  for (size_t w = 1; w < sketches.size(); ++w) sketches[0].merge(sketches[w]);
  return sketches[0].estimate();
}

void JoinIndex::hashAgain(Build& build, size_t p) {
  KeyValues values(key_.size());
  for (size_t j = build.base[p]; j < build.base[p + 1]; ++j) {
    keyValues(textAt(build.texts[j].start), key_, values.get());
    build.texts[j].hash = keyHash(values.get(), key_.size());
  }
}

void JoinIndex::insertKeys(Build& build, size_t p) {
  // Each partition finds its keys. Until the groups are laid out, a slot
  // holds where its key's first text starts, and a key met before is
  // compared with that text: each text a little ahead has its slot fetched,
  // then the first text that the slot names.
  const size_t begin = p * partitionSlots_;
  const size_t end = begin + partitionSlots_;
  std::fill(&slots_[begin], &slots_[end], Slot{0, kNone});
  // The sketch may fall short; a partition that fills up says so rather
  // than let a probe run around it for ever.
  const size_t mostKeys = partitionSlots_ / 8 * 7;
  size_t keys = 0;
  KeyValues values(key_.size());
  Build::Text* texts = &build.texts[0];
  const size_t last = build.base[p + 1];
  constexpr size_t kAhead = 32;
  for (size_t j = build.base[p]; j < last; ++j) {
    if (j + kAhead < last) prefetchSlot(texts[j + kAhead].hash);
    if (j + kAhead / 2 < last) {
      const uint32_t h = texts[j + kAhead / 2].hash;
      const Slot& slot = slots_[home(h)];
      if (slot.hash == h && slot.group != kNone) __builtin_prefetch(run_.data + slot.group);
    }
    const uint32_t h = texts[j].hash;
    bool valuesReady = false;
    for (size_t s = home(h);; s = s + 1 == end ? begin : s + 1) {
      Slot& slot = slots_[s];
      if (slot.group == kNone) {
        slot = Slot{h, texts[j].start};
        if (++keys > mostKeys) {
          build.full = true;
          return;
        }
      } else if (slot.hash != h) {
        continue;
      } else {
        if (!valuesReady) {
          keyValues(textAt(texts[j].start), key_, values.get());
          valuesReady = true;
        }
        if (!keyEquals(textAt(slot.group), values.get())) continue;
      }
      texts[j].hash = static_cast<uint32_t>(s);
      break;
    }
  }
}

void JoinIndex::layOutGroups(Build& build, WorkerPool& pool) {
  // The groups follow one another, partition by partition and, within one,
  // in slot order: count each key's texts, give each group its place, then
  // put each start in its group.
  pool.run(build.partitions, [&](int, size_t p) {
    countTexts(build, p);
    placeGroups(p, build.base[p]);
    fillGroups(build, p);
  });
}

void JoinIndex::countTexts(Build& build, size_t p) {
  const size_t begin = p * partitionSlots_;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    if (slots_[s].group != kNone) slots_[s].group = 0;
  }
  const Build::Text* texts = &build.texts[0];
  const size_t last = build.base[p + 1];
  constexpr size_t kAhead = 16;
  for (size_t j = build.base[p]; j < last; ++j) {
    if (j + kAhead < last) __builtin_prefetch(&slots_[texts[j + kAhead].hash], 1);
    ++slots_[texts[j].hash].group;
  }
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

void JoinIndex::fillGroups(Build& build, size_t p) {
  // Texts in run order, each to the next free entry of its group; a slot
  // counts its group's entries off as they are filled, then points back to
  // the first (the groups of a partition stand in slot order, so a group
  // starts where the one before it ends).
  const Build::Text* texts = &build.texts[0];
  const size_t last = build.base[p + 1];
  constexpr size_t kAhead = 16;
  for (size_t j = build.base[p]; j < last; ++j) {
    if (j + kAhead < last) __builtin_prefetch(&slots_[texts[j + kAhead].hash], 1);
    if (j + kAhead / 2 < last) {
      __builtin_prefetch(&entries_[slots_[texts[j + kAhead / 2].hash].group], 1);
    }
    entries_[slots_[texts[j].hash].group++] |= texts[j].start;
  }
  const size_t begin = p * partitionSlots_;
  uint32_t groupStart = static_cast<uint32_t>(build.base[p]);
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    if (slot.group == kNone) continue;
    const uint32_t end = slot.group;
    slot.group = groupStart;
    groupStart = end;
  }
}
