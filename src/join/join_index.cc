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

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : key_(key) {
  const size_t n = run.count;
  // The copy holds every text with its line feed and 4 bytes per key.
  if (n > kMaxTuples || run.size + 1 + 4 * static_cast<uint64_t>(n) > kMaxBytes) {
    throw std::length_error("relation too large to index: more than " + std::to_string(kMaxTuples) +
                            " tuples or " + std::to_string(kMaxBytes) +
                            " bytes of tuple text in one relation");
  }
  size_t partitions = 1;
  unsigned partitionBits = 0;
  while (partitions < static_cast<size_t>(pool.threadsFor(run.size)) && partitions < 64) {
    partitions *= 2;
    ++partitionBits;
  }
  partitionShift_ = 32 - partitionBits;
  // A slot per key, at most three quarters full; never fewer than 16 per
  // partition.
  auto sizeTable = [&](size_t keys) {
    size_t slots = 16 * partitions;
    unsigned bits = 4 + partitionBits;
    while (slots < keys + keys / 3 + 1) {
      slots *= 2;
      ++bits;
    }
    shift_ = 32 - bits;
    partitionMask_ = slots / partitions - 1;
    slots_.reset(slots);
  };

  // Per text while the index is built: where it starts in the run, and, for
  // the first text of a key, its group's bytes, then where the group's next
  // text goes. Side by side, so the one fetch serves both.
  struct Text {
    uint32_t start;
    uint32_t acc;
  };
  HugeArray<Text> texts(n + 1);
  HugeArray<uint32_t> hashes(n);  // then, for a partition's own texts, the key's first text
  HugeArray<uint8_t> partitionOfText(partitions > 1 ? n : 0);
  texts[n].start = static_cast<uint32_t>(run.size + 1);

  // Where each text starts and the hash of its key, a piece of the run per
  // task; on the way, a sketch of how many distinct keys there are, so that
  // the table need not have a slot for every text.
  LineChunks chunks(run, pool.morselBytes() * 4, pool);
  std::vector<KeySketch> sketches(static_cast<size_t>(pool.threads()));
  auto hashTexts = [&] {
    pool.run(chunks.count(), [&](int worker, size_t c) {
      size_t i = chunks.firstLine(c);
      KeyValues values(key_.size());
      KeySketch& sketch = sketches[static_cast<size_t>(worker)];
      chunks.forEachLine(c, [&](TupleText t) {
        texts[i] = Text{static_cast<uint32_t>(t.data() - run.data), 0};
        keyValues(t, key_, values.get());
        const uint32_t h = keyHash(values.get(), key_.size());
        hashes[i] = h;
        sketch.add(h);
        if (partitions > 1) partitionOfText[i] = static_cast<uint8_t>(partitionOf(h));
        ++i;
      });
    });
  };
  hashTexts();
  for (size_t w = 1; w < sketches.size(); ++w) sketches[0].merge(sketches[w]);
  auto textOf = [&](size_t i) {
    return TupleText(run.data + texts[i].start, texts[i + 1].start - texts[i].start - 1);
  };
  auto mine = [&](size_t i, size_t p) { return partitions == 1 || partitionOfText[i] == p; };

  // Each partition finds its keys; a slot names the key's first text until
  // the groups are laid out. A key met before is compared with that text:
  // each text a little ahead has its slot, then the first text's entry,
  // then that text fetched in turn.
  std::vector<size_t> partitionBytes(partitions, 0);
  std::atomic<bool> full{false};
  auto insertKeys = [&](int, size_t p) {
    Slot* region = &slots_[p * (partitionMask_ + 1)];
    std::fill(region, region + partitionMask_ + 1, Slot{0, kNone});
    // The sketch may fall short; a partition that fills up says so rather
    // than let a probe run around it for ever.
    const size_t mostKeys = (partitionMask_ + 1) / 8 * 7;
    size_t keys = 0;
    KeyValues values(key_.size());
    auto firstAt = [&](size_t i) -> uint32_t {
      const Slot& slot = slots_[home(hashes[i])];
      return slot.hash == hashes[i] ? slot.group : kNone;
    };
    constexpr size_t kAhead = 32;
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && mine(i + kAhead, p)) prefetchSlot(hashes[i + kAhead]);
      if (i + kAhead / 2 < n && mine(i + kAhead / 2, p)) {
        uint32_t first = firstAt(i + kAhead / 2);
        if (first != kNone) __builtin_prefetch(&texts[first]);
      }
      if (i + kAhead / 4 < n && mine(i + kAhead / 4, p)) {
        uint32_t first = firstAt(i + kAhead / 4);
        if (first != kNone) __builtin_prefetch(run.data + texts[first].start);
      }
      if (!mine(i, p)) continue;
      const uint32_t h = hashes[i];
      const TupleText text = textOf(i);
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
        if (keyEquals(textOf(slot.group), values.get())) {
          first = slot.group;
          break;
        }
      }
      texts[first].acc += static_cast<uint32_t>(text.size() + 1);
      bytes += text.size() + 1;
      hashes[i] = first;
      if (keys > mostKeys) {
        full = true;
        return;
      }
    }
    partitionBytes[p] = bytes;
  };
  sizeTable(std::min<size_t>(n, sketches[0].estimate() / 10 * 11 + 16));
  pool.run(partitions, insertKeys);
  if (full) {
    hashTexts();
    sizeTable(n);
    full = false;
    pool.run(partitions, insertKeys);
  }

  // The groups follow one another in the copy, partition by partition and,
  // within one, in slot order; then each text is copied into its group.
  std::vector<size_t> base(partitions + 1, 0);
  for (size_t p = 0; p < partitions; ++p) base[p + 1] = base[p] + partitionBytes[p];
  copy_.reset(base[partitions] == 0 ? 1 : base[partitions]);
  pool.run(partitions, [&](int, size_t p) {
    size_t at = base[p];
    Slot* region = &slots_[p * (partitionMask_ + 1)];
    for (Slot* slot = region; slot != region + partitionMask_ + 1; ++slot) {
      if (slot->group == kNone) continue;
      Text& first = texts[slot->group];
      const uint32_t bytes = first.acc;
      std::memcpy(copy_.data() + at, &bytes, 4);
      slot->group = static_cast<uint32_t>(at);
      first.acc = static_cast<uint32_t>(at + 4);
      at += 4 + bytes;
    }
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && mine(i + kAhead, p)) __builtin_prefetch(&texts[hashes[i + kAhead]]);
      if (i + kAhead / 2 < n && mine(i + kAhead / 2, p)) {
        __builtin_prefetch(copy_.data() + texts[hashes[i + kAhead / 2]].acc, 1);
      }
      if (!mine(i, p)) continue;
      const TupleText text = textOf(i);
      Text& first = texts[hashes[i]];
      char* to = copy_.data() + first.acc;
      copyBytes(to, text.data(), text.size());
      to[text.size()] = '\n';
      first.acc += static_cast<uint32_t>(text.size() + 1);
    }
  });
}
