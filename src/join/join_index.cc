#include "join/join_index.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "join/key_hash.h"
#include "join/line_split.h"

namespace {

constexpr size_t kMaxKeys = 64;  // keys longer than this hash in pieces

// The key values of `text` at `key` positions, into `values`.
void keyValues(TupleText text, const std::vector<int32_t>& key, std::string_view* values) {
  for (size_t k = 0; k < key.size(); ++k) values[k] = Ertek(text, key[k]);
}

}  // namespace

TupleText JoinIndex::text(uint32_t i) const {
  uint64_t begin = start(i);
  uint64_t end = i + 1 < count_ ? start(i + 1) - 1 : run_.size;
  return TupleText(text_ + begin, static_cast<size_t>(end - begin));
}

bool JoinIndex::keyEquals(uint32_t i, const std::string_view* values) const {
  TupleText t = text(i);
  for (size_t k = 0; k < key_.size(); ++k) {
    if (Ertek(t, key_[k]) != values[k]) return false;
  }
  return true;
}

JoinIndex::JoinIndex(const TupleRun& run, const std::vector<int32_t>& key, WorkerPool& pool)
    : run_(run), key_(key), count_(run.count) {
  if (count_ > kMaxTuples) {
    throw std::length_error("relation too large to index: more than " + std::to_string(kMaxTuples) +
                            " tuples in one relation");
  }
  wide_ = run.size > UINT32_MAX;
  entries_.reset(count_);
  if (wide_) high_.reset(count_);

  size_t slots = 16;
  while (slots < count_ + count_ / 3 + 1) slots *= 2;
  unsigned bits = 0;
  while ((size_t{1} << bits) < slots) ++bits;
  shift_ = 32 - bits;
  size_t partitions = 1;
  while (partitions < static_cast<size_t>(pool.threads()) && slots / (partitions * 2) >= 16) {
    partitions *= 2;
  }
  partitionMask_ = slots / partitions - 1;
  slots_.reset(slots);
  copy_.reset(run.size + 1);
  text_ = copy_.data();

  // Where each tuple starts, and the hash of its key, a chunk of lines per
  // task; then each partition of the table is filled by one task.
  LineChunks chunks(run, pool.morselBytes() * 4, pool);
  HugeArray<uint32_t> hashes(count_);
  pool.run(chunks.count(), [&](int, size_t c) {
    size_t i = chunks.firstLine(c);
    std::string_view values[kMaxKeys];
    std::vector<std::string_view> manyValues;
    std::string_view* v = values;
    if (key_.size() > kMaxKeys) {
      manyValues.resize(key_.size());
      v = manyValues.data();
    }
    std::string_view piece = chunks.bytes(c);
    if (piece.data() != nullptr) {
      char* to = copy_.data() + (piece.data() - run_.data);
      if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
      to[piece.size()] = '\n';
    }
    chunks.forEachLine(c, [&](TupleText t) {
      uint64_t begin = static_cast<uint64_t>(t.data() - run_.data);
      entries_[i].start = static_cast<uint32_t>(begin);
      if (wide_) high_[i] = static_cast<uint32_t>(begin >> 32);
      keyValues(t, key_, v);
      hashes[i] = keyHash(v, key_.size());
      ++i;
    });
  });
  pool.run(partitions, [&](int, size_t p) { insertPartition(p, hashes.data()); });
}

void JoinIndex::insertPartition(size_t partition, const uint32_t* hashes) {
  const size_t partitionSize = partitionMask_ + 1;
  std::fill(&slots_[partition * partitionSize], &slots_[partition * partitionSize] + partitionSize,
            Slot{0, 0});
  const unsigned partitionShift =
      shift_ + static_cast<unsigned>(__builtin_ctzll(partitionMask_ + 1));
  auto partitionOf = [&](uint32_t h) -> size_t {
    return partitionShift >= 32 ? 0 : h >> partitionShift;
  };
  std::string_view values[kMaxKeys];
  std::vector<std::string_view> manyValues;
  std::string_view* v = values;
  if (key_.size() > kMaxKeys) {
    manyValues.resize(key_.size());
    v = manyValues.data();
  }
  // From the last tuple to the first, each at the head of its key's chain,
  // which leaves every chain in the run's order.
  // A key met before is compared with the text of its chain's head, so
  // each insert fetches the slot, then the head's entry, then its text, a
  // few inserts ahead.
  constexpr size_t kAhead = 24;
  for (size_t i = count_; i-- > 0;) {
    if (i >= kAhead) {
      uint32_t ahead = hashes[i - kAhead];
      if (partitionOf(ahead) == partition) prefetchSlot(ahead);
    }
    if (i >= kAhead / 2) {
      uint32_t ahead = hashes[i - kAhead / 2];
      if (partitionOf(ahead) == partition) {
        uint32_t head = candidate(ahead);
        if (head != kNone) prefetchTuple(head);
      }
    }
    if (i >= kAhead / 4) {
      uint32_t ahead = hashes[i - kAhead / 4];
      if (partitionOf(ahead) == partition) {
        uint32_t head = candidate(ahead);
        if (head != kNone) prefetchText(head);
      }
    }
    const uint32_t h = hashes[i];
    if (partitionOf(h) != partition) continue;
    bool valuesReady = false;
    for (size_t s = home(h);; s = nextSlot(s)) {
      Slot& slot = slots_[s];
      if (slot.headPlusOne == 0) {
        slot = Slot{h, static_cast<uint32_t>(i) + 1};
        entries_[i].next = kNone;
        break;
      }
      if (slot.hash != h) continue;
      if (!valuesReady) {
        keyValues(text(static_cast<uint32_t>(i)), key_, v);
        valuesReady = true;
      }
      if (keyEquals(slot.headPlusOne - 1, v)) {
        entries_[i].next = slot.headPlusOne - 1;
        slot.headPlusOne = static_cast<uint32_t>(i) + 1;
        break;
      }
    }
  }
}
