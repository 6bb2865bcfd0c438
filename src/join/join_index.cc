#include "join/join_index.h"

#include <stdexcept>

#include "join/fields.h"

uint64_t JoinIndex::keyHash(const std::vector<std::string_view>& values) {
  if (values.size() == 1) return hashBytes(values[0]);
  uint64_t h = 0;
  for (std::string_view v : values) h = hashCombine(h, hashBytes(v));
  return h;
}

JoinIndex::JoinIndex(const TuplePart& part, const std::vector<int32_t>& key)
    : part_(part), key_(key) {
  const auto& texts = part.texts;
  const size_t n = texts.size();
  if (n >= kNone) throw std::length_error("relation too large to index");
  size_t cap = 16;
  while (cap < n + n / 3 + 1) cap *= 2;
  slots_.assign(cap, Slot{0, 0});
  mask_ = cap - 1;
  next_.assign(n, kNone);

  // Hashing runs through the texts in order; the inserts that follow touch
  // slots at random, so each slot is fetched a few inserts ahead.
  std::vector<uint64_t, HugeAllocator<uint64_t>> hashes(n);
  std::vector<size_t> starts;
  std::vector<std::string_view> values(key_.size());
  for (size_t i = 0; i < n; ++i) {
    starts.clear();
    appendFieldStarts(texts[i], 0, starts);
    for (size_t k = 0; k < key_.size(); ++k) values[k] = fieldAt(texts[i], starts, key_[k]);
    hashes[i] = keyHash(values);
  }
  constexpr size_t kAhead = 16;
  // Inserting from the last tuple to the first at the chain heads leaves
  // every chain in the part's order.
  for (size_t i = n; i-- > 0;) {
    if (i >= kAhead) prefetchSlot(hashes[i - kAhead]);
    const uint64_t h64 = hashes[i];
    const uint32_t h = static_cast<uint32_t>(h64);
    bool valuesReady = false;
    for (size_t s = static_cast<size_t>(h64 >> 32) & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.headPlusOne == 0) {
        slot = Slot{h, static_cast<uint32_t>(i) + 1};
        break;
      }
      if (slot.hash != h) continue;
      if (!valuesReady) {
        starts.clear();
        appendFieldStarts(texts[i], 0, starts);
        for (size_t k = 0; k < key_.size(); ++k) values[k] = fieldAt(texts[i], starts, key_[k]);
        valuesReady = true;
      }
      if (keyEquals(slot.headPlusOne - 1, values)) {
        next_[i] = slot.headPlusOne - 1;
        slot.headPlusOne = static_cast<uint32_t>(i) + 1;
        break;
      }
    }
  }
}

bool JoinIndex::keyEquals(uint32_t tuple, const std::vector<std::string_view>& values) const {
  TupleText text = part_.texts[tuple];
  for (size_t k = 0; k < key_.size(); ++k) {
    if (Ertek(text, key_[k]) != values[k]) return false;
  }
  return true;
}

uint32_t JoinIndex::candidate(uint64_t hash) const {
  const uint32_t h = static_cast<uint32_t>(hash);
  for (size_t s = static_cast<size_t>(hash >> 32) & mask_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.headPlusOne == 0) return kNone;
    if (slot.hash == h) return slot.headPlusOne - 1;
  }
}

uint32_t JoinIndex::find(uint64_t hash, const std::vector<std::string_view>& values) const {
  const uint32_t h = static_cast<uint32_t>(hash);
  for (size_t s = static_cast<size_t>(hash >> 32) & mask_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.headPlusOne == 0) return kNone;
    if (slot.hash == h && keyEquals(slot.headPlusOne - 1, values)) return slot.headPlusOne - 1;
  }
}
