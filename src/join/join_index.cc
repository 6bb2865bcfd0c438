#include "join/join_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "join/key_hash.h"
#include "join/row_buffer.h"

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

bool JoinIndex::keyEquals(std::string_view text, const std::string_view* values) const {
  for (size_t k = 0; k < key_.size(); ++k) {
    if (!sameBytes(Ertek(text, key_[k]), values[k])) return false;
  }
  return true;
}

// What a build keeps per text until the groups are laid out.
struct JoinIndex::Build {
  // Where a text starts in the run, and, for the first text of a key, its
  // group's bytes, then where the group's next text goes. Side by side, so
  // the one fetch serves both.
  struct Text {
    uint32_t start;
    uint32_t acc;
  };

  Build(const TupleRun& r, size_t p)
      : run(r),
        n(r.count),
        partitions(p),
        texts(n + 1),
        hashes(n),
        partitionOfText(p > 1 ? n : 0),
        partitionBytes(p, 0) {
    texts[n].start = static_cast<uint32_t>(run.size + 1);
  }
  TupleText textOf(size_t i) const {
    return TupleText(run.data + texts[i].start, texts[i + 1].start - texts[i].start - 1);
  }
  bool mine(size_t i, size_t p) const { return partitions == 1 || partitionOfText[i] == p; }

  const TupleRun& run;
  const size_t n;
  const size_t partitions;
  HugeArray<Text> texts;
  HugeArray<uint32_t> hashes;  // then, for a partition's own texts, the key's first text
  HugeArray<uint8_t> partitionOfText;
  std::vector<size_t> partitionBytes;  // of the groups of each partition
  std::atomic<bool> full{false};
};

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : key_(key) {
  checkLimits(run);
  Build build(run, choosePartitions(run, pool));
  sizeTable(build, std::min<size_t>(build.n, hashTexts(build, pool) / 10 * 11 + 16));
  pool.run(build.partitions, [&](int, size_t p) { insertKeys(build, p); });
  if (build.full) {
    hashTexts(build, pool);
    sizeTable(build, build.n);
    build.full = false;
    pool.run(build.partitions, [&](int, size_t p) { insertKeys(build, p); });
  }
  layOutGroups(build, pool);
}

void JoinIndex::checkLimits(const TupleRun& run) {
  // The copy holds every text with its line feed and 4 bytes per key.
  if (run.count > kMaxTuples || run.size + 1 + 4 * static_cast<uint64_t>(run.count) > kMaxBytes) {
    throw std::length_error("relation too large to index: more than " + std::to_string(kMaxTuples) +
                            " tuples or " + std::to_string(kMaxBytes) +
                            " bytes of tuple text in one relation");
  }
}

size_t JoinIndex::choosePartitions(const TupleRun& run, const WorkerPool& pool) {
  size_t partitions = 1;
  unsigned partitionBits = 0;
  while (partitions < static_cast<size_t>(pool.threadsFor(run.size)) && partitions < 64) {
    partitions *= 2;
    ++partitionBits;
  }
  partitionShift_ = 32 - partitionBits;
  return partitions;
}

void JoinIndex::sizeTable(Build& build, size_t keys) {
  // A slot per key, at most three quarters full; never fewer than 16 per
  // partition.
  size_t slots = 16 * build.partitions;
  unsigned bits = 4 + (32 - partitionShift_);
  while (slots < keys + keys / 3 + 1) {
    slots *= 2;
    ++bits;
  }
  shift_ = 32 - bits;
  partitionMask_ = slots / build.partitions - 1;
  slots_.reset(slots);
}

size_t JoinIndex::hashTexts(Build& build, WorkerPool& pool) {
  // Where each text starts and the hash of its key, a morsel of the run per
  // task; on the way, a sketch of how many distinct keys there are, so that
  // the table need not have a slot for every text.
  const TupleRun& run = build.run;
  MorselLines morsels(run, pool.morselBytes() * 4, pool);
  std::vector<KeySketch> sketches(static_cast<size_t>(pool.threads()));
  pool.run(morsels.count(), [&](int worker, size_t c) {
    size_t i = morsels.firstLine(c);
    KeyValues values(key_.size());
    KeySketch& sketch = sketches[static_cast<size_t>(worker)];
    morsels.forEachLine(c, [&](TupleText t) {
      build.texts[i] = Build::Text{static_cast<uint32_t>(t.data() - run.data), 0};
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
  // Each partition finds its keys; a slot names the key's first text until
  // the groups are laid out. A key met before is compared with that text:
  // each text a little ahead has its slot, then the first text's entry,
  // then that text fetched in turn.
  const size_t n = build.n;
  Slot* region = &slots_[p * (partitionMask_ + 1)];
  std::fill(region, region + partitionMask_ + 1, Slot{0, kNone});
  // The sketch may fall short; a partition that fills up says so rather
  // than let a probe run around it for ever.
  const size_t mostKeys = (partitionMask_ + 1) / 8 * 7;
  size_t keys = 0;
  KeyValues values(key_.size());
  auto firstAt = [&](size_t i) -> uint32_t {
    const Slot& slot = slots_[home(build.hashes[i])];
    return slot.hash == build.hashes[i] ? slot.group : kNone;
  };
  constexpr size_t kAhead = 32;
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && build.mine(i + kAhead, p)) prefetchSlot(build.hashes[i + kAhead]);
    if (i + kAhead / 2 < n && build.mine(i + kAhead / 2, p)) {
      uint32_t first = firstAt(i + kAhead / 2);
      if (first != kNone) __builtin_prefetch(&build.texts[first]);
    }
    if (i + kAhead / 4 < n && build.mine(i + kAhead / 4, p)) {
      uint32_t first = firstAt(i + kAhead / 4);
      if (first != kNone) __builtin_prefetch(build.run.data + build.texts[first].start);
    }
    if (!build.mine(i, p)) continue;
    const uint32_t h = build.hashes[i];
    const TupleText text = build.textOf(i);
    bool valuesReady = false;
    uint32_t first = kNone;
    for (size_t s = home(h);; s = nextSlot(s)) {
      Slot& slot = slots_[s];
      if (slot.group == kNone) {
        first = static_cast<uint32_t>(i);
        slot = Slot{h, first};
        bytes += 4;
        ++keys;
        break;
      }
      if (slot.hash != h) continue;
      if (!valuesReady) {
        keyValues(text, key_, values.get());
        valuesReady = true;
      }
      if (keyEquals(build.textOf(slot.group), values.get())) {
        first = slot.group;
        break;
      }
    }
    build.texts[first].acc += static_cast<uint32_t>(text.size() + 1);
    bytes += text.size() + 1;
    build.hashes[i] = first;
    if (keys > mostKeys) {
      build.full = true;
      return;
    }
  }
  build.partitionBytes[p] = bytes;
}

void JoinIndex::layOutGroups(Build& build, WorkerPool& pool) {
  // The groups follow one another in the copy, partition by partition and,
  // within one, in slot order; then each text is copied into its group.
  const size_t partitions = build.partitions;
  std::vector<size_t> base(partitions + 1, 0);
  for (size_t p = 0; p < partitions; ++p) base[p + 1] = base[p] + build.partitionBytes[p];
  copy_.reset(base[partitions] == 0 ? 1 : base[partitions]);
  pool.run(partitions, [&](int, size_t p) {
    size_t at = base[p];
    Slot* region = &slots_[p * (partitionMask_ + 1)];
    for (Slot* slot = region; slot != region + partitionMask_ + 1; ++slot) {
      if (slot->group == kNone) continue;
      Build::Text& first = build.texts[slot->group];
      const uint32_t bytes = first.acc;
      std::memcpy(copy_.data() + at, &bytes, 4);
      slot->group = static_cast<uint32_t>(at);
      first.acc = static_cast<uint32_t>(at + 4);
      at += 4 + bytes;
    }
    copyTexts(build, p);
  });
}

void JoinIndex::copyTexts(Build& build, size_t p) {
  const size_t n = build.n;
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && build.mine(i + kAhead, p)) {
      __builtin_prefetch(&build.texts[build.hashes[i + kAhead]]);
    }
    if (i + kAhead / 2 < n && build.mine(i + kAhead / 2, p)) {
      __builtin_prefetch(copy_.data() + build.texts[build.hashes[i + kAhead / 2]].acc, 1);
    }
    if (!build.mine(i, p)) continue;
    const TupleText text = build.textOf(i);
    Build::Text& first = build.texts[build.hashes[i]];
    char* to = copy_.data() + first.acc;
    copyBytes(to, text.data(), text.size());
    to[text.size()] = '\n';
    first.acc += static_cast<uint32_t>(text.size() + 1);
  }
}
