#ifndef RELJOIN_JOIN_KEY_FIELDS_H_
#define RELJOIN_JOIN_KEY_FIELDS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/ertek.h"

// The fields of a text at the positions of a key of several fields, found
// in one pass over the text's fields, however many the key has and in
// whatever order its positions come: a search per position from the
// text's start would cost the key's fields times the text's. Value k is
// the field at the key's k-th position exactly as Ertek() gives it: a
// position past the text's last field, or a negative one, gives the empty
// text.
class KeyFields {
 public:
  KeyFields() = default;
  explicit KeyFields(const std::vector<int32_t>& key) {
    order_.reserve(key.size());
    for (size_t k = 0; k < key.size(); ++k) {
      order_.push_back(Entry{key[k], static_cast<uint32_t>(k)});
    }
    std::sort(order_.begin(), order_.end(), [](const Entry& a, const Entry& b) {
      return a.position != b.position ? a.position < b.position : a.slot < b.slot;
    });
  }

  size_t size() const { return order_.size(); }

  // values[k] = Ertek(text, key[k]) for each k of the key.
  void read(TupleText text, std::string_view* values) const {
    const size_t next = visit(text, 0, kNoLimit, 0, [&](uint32_t k, std::string_view value) {
      values[k] = value;
      return true;
    });
    fillEmpty(next, values);
  }

  // True when Ertek(text, key[k]) holds the bytes of values[k] for each k;
  // the pass stops at the first field that differs.
  bool equal(TupleText text, const std::string_view* values) const {
    return visit(text, 0, kNoLimit, 0, [&](uint32_t k, std::string_view value) {
             return sameBytes(value, values[k]);
           }) != kStopped;
  }

  // For a text kept in pieces (each holding whole fields, in order): the
  // key positions from the next one to read, `next` (0 for a text's first
  // piece), that lie below `limit` are read from `piece`, which holds the
  // text's fields from position `first` on, into values as read() would.
  // Gives the next position to read, for the piece after; fillEmpty() then
  // gives those past the text's last piece their empty values.
  size_t readPiece(std::string_view piece, int64_t first, int64_t limit, size_t next,
                   std::string_view* values) const {
    return visit(piece, first, limit, next, [&](uint32_t k, std::string_view value) {
      values[k] = value;
      return true;
    });
  }
  void fillEmpty(size_t next, std::string_view* values) const {
    for (size_t i = next; i < order_.size(); ++i) values[order_[i].slot] = std::string_view();
  }

  static constexpr int64_t kNoLimit = INT64_MAX;

 private:
  struct Entry {
    int32_t position;
    uint32_t slot;  // k, where the value goes
  };
  static constexpr size_t kStopped = SIZE_MAX;

  // Calls f(k, value) for each key position, in ascending order, from
  // order_[i] on, that lies below `limit`, its value read from `text` as
  // holding the fields from position `first` on; gives the index of the
  // first position not visited, or kStopped once f returns false.
  template <class F>
  size_t visit(std::string_view text, int64_t first, int64_t limit, size_t i, F&& f) const {
    const char* p = text.data();
    const char* const end = p + text.size();
    int64_t field = first;     // the field that starts at p
    const char* at = nullptr;  // where it ends, once searched
    bool pastLast = false;     // the text has no field `field`
    for (; i < order_.size(); ++i) {
      const Entry e = order_[i];
      if (e.position >= limit) return i;
      std::string_view value;
      if (e.position >= field && !pastLast) {
        while (field < e.position) {
          if (at == nullptr) at = findComma(p, end);
          if (at == end) {
            pastLast = true;
            break;
          }
          p = at + 1;
          at = nullptr;
          ++field;
        }
        if (!pastLast) {
          if (at == nullptr) at = findComma(p, end);
          value = std::string_view(p, static_cast<size_t>(at - p));
        }
      }
      if (!f(e.slot, value)) return kStopped;
    }
    return i;
  }

  std::vector<Entry> order_;  // the key's positions, ascending
};

#endif  // RELJOIN_JOIN_KEY_FIELDS_H_
