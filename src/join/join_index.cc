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

namespace {

// Calls f(i, start, text) for text i of `run`, in order: every thread of a
// build walks the whole run, which is cheaper than a table of starts.
template <class F>
void forEachTextOf(const TupleRun& run, F&& f) {
  const char* p = run.data;
  const char* end = run.data + run.size;
  for (size_t i = 0; i < run.count; ++i) {
    const char* nl = findLineFeed(p, end);
    f(i, static_cast<uint32_t>(p - run.data), TupleText(p, static_cast<size_t>(nl - p)));
    p = nl + 1;
  }
}

}  // namespace

// What a build keeps per text until the groups are laid out.
struct JoinIndex::Build {
  Build(const TupleRun& r, size_t p)
      : run(r), n(r.count), partitions(p), hashes(n), partitionOfText(p > 1 ? n : 0), texts(p, 0) {}
  bool mine(size_t i, size_t p) const { return partitions == 1 || partitionOfText[i] == p; }

  const TupleRun& run;
  const size_t n;
  const size_t partitions;
  HugeArray<uint32_t> hashes;  // each text's key hash; once inserted, its key's slot
  HugeArray<uint8_t> partitionOfText;
  std::vector<size_t> texts;  // of each partition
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
    // twice the size, and every text hashed again.
    build.full = false;
    keys *= 2;
    hashTexts(build, pool);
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
  // The hash of each text's key, a morsel of the run per task; on the way,
  // a sketch of how many distinct keys there are, so that the table need
  // not have a slot for every text.
  const TupleRun& run = build.run;
  MorselLines morsels(run, pool.morselBytes() * 4, pool);
  std::vector<KeySketch> sketches(static_cast<size_t>(pool.threads()));
  pool.run(morsels.count(), [&](int worker, size_t c) {
    size_t i = morsels.firstLine(c);
    KeyValues values(key_.size());
    KeySketch& sketch = sketches[static_cast<size_t>(worker)];
    morsels.forEachLine(c, [&](TupleText t) {
      keyValues(t, key_, values.get());
      const uint32_t h = keyHash(values.get(), key_.size());
      build.hashes[i] = h;
      sketch.add(h);
      if (build.partitions > 1) build.partitionOfText[i] = static_cast<uint8_t>(partitionOf(h));
      ++i;
    });
  });
  for (size_t w = 1; w < sketches.size(); ++w) sketches[0].merge(sketches[w]);
  return sketches[0].estimate();
}

void JoinIndex::insertKeys(Build& build, size_t p) {
  // Each partition finds its keys. Until the groups are laid out, a slot
  // holds where its key's first text starts, and a key met before is
  // compared with that text: each text a little ahead has its slot fetched,
  // then the first text that the slot names.
  const size_t n = build.n;
  const size_t begin = p * partitionSlots_;
  std::fill(&slots_[begin], &slots_[begin] + partitionSlots_, Slot{0, kNone});
  // The sketch may fall short; a partition that fills up says so rather
  // than let a probe run around it for ever.
  const size_t mostKeys = partitionSlots_ / 8 * 7;
  size_t keys = 0;
  size_t texts = 0;
  KeyValues values(key_.size());
  constexpr size_t kAhead = 32;
  forEachTextOf(build.run, [&](size_t i, uint32_t start, TupleText text) {
    if (keys > mostKeys) return;
    if (i + kAhead < n && build.mine(i + kAhead, p)) prefetchSlot(build.hashes[i + kAhead]);
    if (i + kAhead / 2 < n && build.mine(i + kAhead / 2, p)) {
      const uint32_t h = build.hashes[i + kAhead / 2];
      const Slot& slot = slots_[home(h)];
      if (slot.hash == h && slot.group != kNone) __builtin_prefetch(run_.data + slot.group);
    }
    if (!build.mine(i, p)) return;
    const uint32_t h = build.hashes[i];
    bool valuesReady = false;
    const size_t end = begin + partitionSlots_;
    for (size_t s = home(h);; s = s + 1 == end ? begin : s + 1) {
      Slot& slot = slots_[s];
      if (slot.group == kNone) {
        slot = Slot{h, start};
        ++keys;
      } else if (slot.hash != h) {
        continue;
      } else {
        if (!valuesReady) {
          keyValues(text, key_, values.get());
          valuesReady = true;
        }
        if (!keyEquals(textAt(slot.group), values.get())) continue;
      }
      build.hashes[i] = static_cast<uint32_t>(s);
      break;
    }
    ++texts;
  });
  if (keys > mostKeys) {
    build.full = true;
    return;
  }
  build.texts[p] = texts;
}

void JoinIndex::layOutGroups(Build& build, WorkerPool& pool) {
  // The groups follow one another, partition by partition and, within one,
  // in slot order: count each key's texts, give each group its place, then
  // put each start in its group.
  const size_t partitions = build.partitions;
  std::vector<size_t> base(partitions + 1, 0);
  for (size_t p = 0; p < partitions; ++p) base[p + 1] = base[p] + build.texts[p];
  entries_.reset(build.n == 0 ? 1 : build.n);
  pool.run(partitions, [&](int, size_t p) {
    countTexts(build, p);
    placeGroups(p, base[p]);
    fillGroups(build, p, base[p]);
  });
}

void JoinIndex::countTexts(Build& build, size_t p) {
  const size_t begin = p * partitionSlots_;
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    if (slots_[s].group != kNone) slots_[s].group = 0;
  }
  const size_t n = build.n;
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && build.mine(i + kAhead, p)) __builtin_prefetch(&slots_[build.hashes[i + kAhead]], 1);
    if (build.mine(i, p)) ++slots_[build.hashes[i]].group;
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

void JoinIndex::fillGroups(Build& build, size_t p, size_t at) {
  // Texts in run order, each to the next free entry of its group; a slot
  // counts its group's entries off as they are filled, then points back to
  // the first (the groups of a partition stand in slot order, so a group
  // starts where the one before it ends).
  const size_t n = build.n;
  constexpr size_t kAhead = 16;
  forEachTextOf(build.run, [&](size_t i, uint32_t start, TupleText) {
    if (i + kAhead < n && build.mine(i + kAhead, p)) {
      __builtin_prefetch(&slots_[build.hashes[i + kAhead]], 1);
    }
    if (i + kAhead / 2 < n && build.mine(i + kAhead / 2, p)) {
      __builtin_prefetch(&entries_[slots_[build.hashes[i + kAhead / 2]].group], 1);
    }
    if (!build.mine(i, p)) return;
    entries_[slots_[build.hashes[i]].group++] |= start;
  });
  const size_t begin = p * partitionSlots_;
  uint32_t groupStart = static_cast<uint32_t>(at);
  for (size_t s = begin; s < begin + partitionSlots_; ++s) {
    Slot& slot = slots_[s];
    if (slot.group == kNone) continue;
    const uint32_t end = slot.group;
    slot.group = groupStart;
    groupStart = end;
  }
}
