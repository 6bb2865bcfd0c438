#include "join/join_index.h"

#include <stdexcept>
#include <utility>

#include "join/fields.h"

namespace {

// Where the carried fields of `text`, each with the "," before it, stand as
// one piece: possible when they are consecutive fields, none of them the
// first, and the text has them all. Otherwise {0, kNone}.
std::pair<uint32_t, uint32_t> carriedSpan(TupleText text, const std::vector<int32_t>& carried,
                                          bool consecutive) {
  constexpr std::pair<uint32_t, uint32_t> kNoPiece{0, JoinIndex::kNone};
  if (carried.empty()) return {0, 0};
  if (!consecutive || carried.front() == 0) return kNoPiece;
  const char* p = text.data();
  const char* end = p + text.size();
  const char* begin = nullptr;  // the "," before the first carried field
  for (int32_t field = 0; field <= carried.back(); ++field) {
    const char* comma = findComma(p, end);
    if (field + 1 == carried.front()) {
      if (comma == end) return kNoPiece;
      begin = comma;
    }
    if (field == carried.back()) {
      return {static_cast<uint32_t>(begin - text.data()), static_cast<uint32_t>(comma - begin)};
    }
    if (comma == end) return kNoPiece;
    p = comma + 1;
  }
  return kNoPiece;
}

}  // namespace

JoinIndex::JoinIndex(const TuplePart& part, const std::vector<int32_t>& key,
                     const std::vector<int32_t>& carried)
    : key_(key) {
  bool consecutive = true;
  for (size_t c = 1; c < carried.size(); ++c) consecutive &= carried[c] == carried[c - 1] + 1;
  entries_.reserve(part.kind == TuplePart::Kind::kLines ? part.lineCount : part.texts.size());
  forEachBaseText(part, [&](TupleText t) {
    if (t.size() >= UINT32_MAX || entries_.size() + 1 >= kNone) {
      throw std::length_error("relation too large to index");
    }
    auto [tailBegin, tailLength] = carriedSpan(t, carried, consecutive);
    entries_.push_back(
        Entry{t.data(), static_cast<uint32_t>(t.size()), kNone, tailBegin, tailLength});
  });
  const size_t n = entries_.size();
  size_t cap = 16;
  while (cap < n + n / 3 + 1) cap *= 2;
  slots_.assign(cap, Slot{0, 0});
  mask_ = cap - 1;

  // Inserting from the last tuple to the first at the chain heads leaves
  // every chain in the part's order. Hashes are made a chunk at a time, in
  // order; the inserts touch slots at random, and a key met before is
  // compared with the text of its chain's head, so each insert fetches the
  // slot, then the head's entry, then its text, a few inserts ahead.
  constexpr size_t kChunk = 4096;
  constexpr size_t kAhead = 24;
  std::vector<uint64_t> hashes;
  std::vector<std::string_view> values(key_.size());
  auto keyValues = [&](uint32_t i) { keyFields(text(i), key_, values); };
  for (size_t chunkEnd = n; chunkEnd > 0;) {
    const size_t chunkBegin = chunkEnd > kChunk ? chunkEnd - kChunk : 0;
    hashes.resize(chunkEnd - chunkBegin);
    for (size_t i = chunkBegin; i < chunkEnd; ++i) {
      keyValues(static_cast<uint32_t>(i));
      hashes[i - chunkBegin] = keyHash(values);
    }
    for (size_t i = chunkEnd; i-- > chunkBegin;) {
      if (i >= chunkBegin + kAhead) prefetchSlot(hashes[i - kAhead - chunkBegin]);
      if (i >= chunkBegin + kAhead / 2) {
        uint32_t head = candidate(hashes[i - kAhead / 2 - chunkBegin]);
        if (head != kNone) prefetchEntry(head);
      }
      if (i >= chunkBegin + kAhead / 4) {
        uint32_t head = candidate(hashes[i - kAhead / 4 - chunkBegin]);
        if (head != kNone) prefetchText(head);
      }
      const uint64_t h64 = hashes[i - chunkBegin];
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
          keyValues(static_cast<uint32_t>(i));
          valuesReady = true;
        }
        if (keyEquals(slot.headPlusOne - 1, values)) {
          entries_[i].next = slot.headPlusOne - 1;
          slot.headPlusOne = static_cast<uint32_t>(i) + 1;
          break;
        }
      }
    }
    chunkEnd = chunkBegin;
  }
}

bool JoinIndex::keyEquals(uint32_t tuple, const std::vector<std::string_view>& values) const {
  TupleText t = text(tuple);
  for (size_t k = 0; k < key_.size(); ++k) {
    if (fieldOf(t, key_[k]) != values[k]) return false;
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
