#include "join/key_checks.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "join/key_fields.h"
#include "join/line_split.h"
#include "join/pipeline.h"
#include "model/line_feed.h"

namespace {

// Each text of `bytes` (texts ended by line feeds) handed to `each`.
template <class Each>
void eachText(std::string_view bytes, Each each) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const char* lf = findLineFeed(p, end);
    each(std::string_view(p, static_cast<size_t>(lf - p)));
    p = lf == end ? end : lf + 1;
  }
}

// The first `count` texts of `run`.
TupleRun prefixOf(const TupleRun& run, size_t count) {
  if (count >= run.count) return run;
  const char* p = run.data;
  const char* end = run.data + run.size;
  for (size_t i = 0; i < count; ++i) p = findLineFeed(p, end) + 1;
  TupleRun prefix = run;
  prefix.size = static_cast<size_t>(p - 1 - run.data);
  prefix.count = count;
  return prefix;
}

// A 64-bit hash of `bytes`, the same on every system (std::hash is not,
// and has 32 bits where a size_t has).
uint64_t bytesHash(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// A 64-bit mix whose every output bit depends on every input bit.
uint64_t mixed(uint64_t h) {
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// The hashes of a text's key with each of its fields left out in turn. A
// key's hash is the sum of one hash per field, of its value and its place
// in the key, so leaving field k out takes one subtraction: a key of n
// fields costs n hashes and one pass over the text, not n^2 of each.
class KeysWithout {
 public:
  explicit KeysWithout(const std::vector<int32_t>& key)
      : fields_(key), values_(key.size()), parts_(key.size()) {}

  // The fields of `text`, or of the row `text` (the same fields, read alike).
  void read(std::string_view text) {
    fields_.read(text, values_.data());
    total_ = 0;
    for (size_t k = 0; k < parts_.size(); ++k) {
      parts_[k] = mixed(bytesHash(values_[k]) + (k + 1) * 0x9E3779B97F4A7C15ull);
      total_ += parts_[k];
    }
  }
  // The hash of the key read last without field k, its bits well mixed, the
  // top ones too, which KeyCounts buckets by.
  uint64_t without(size_t k) const { return mixed(total_ - parts_[k]); }

 private:
  KeyFields fields_;
  std::vector<std::string_view> values_;
  std::vector<uint64_t> parts_;
  uint64_t total_ = 0;
};

// The keys of one side, each with how many tuples have it: sorted, and found
// through buckets by their top bits, so that a lookup reads a few entries
// near each other rather than searching the whole list.
class KeyCounts {
 public:
  KeyCounts() = default;
  explicit KeyCounts(std::vector<uint64_t> keys) {
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size();) {
      size_t j = i;
      while (j < keys.size() && keys[j] == keys[i]) ++j;
      keys_.push_back(keys[i]);
      counts_.push_back(static_cast<uint32_t>(j - i));
      i = j;
    }
    // About four keys a bucket.
    while (bits_ < 40 && (uint64_t{1} << bits_) * 4 < keys_.size()) ++bits_;
    starts_.assign((size_t{1} << bits_) + 1, 0);
    size_t at = 0;
    for (size_t b = 0; b < starts_.size(); ++b) {
      while (at < keys_.size() && bucketOf(keys_[at]) < b) ++at;
      starts_[b] = at;
    }
  }

  uint64_t count(uint64_t key) const {
    const size_t b = bucketOf(key);
    for (size_t i = starts_[b]; i < starts_[b + 1]; ++i) {
      if (keys_[i] == key) return counts_[i];
    }
    return 0;
  }

 private:
  size_t bucketOf(uint64_t key) const {
    return bits_ == 0 ? 0 : static_cast<size_t>(key >> (64 - bits_));
  }

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> counts_;  // the side has fewer than 2^32 tuples
  std::vector<size_t> starts_;
  unsigned bits_ = 0;
};

}  // namespace

std::optional<std::string> firstRow(const TupleList& list, const PreparedStages& prepared,
                                    WorkerPool& pool, size_t texts) {
  if (!prepared.covers(list)) return std::nullopt;
  std::optional<std::string> first;
  const RowSink keepFirst = [&](std::string_view bytes) {
    if (!first && !bytes.empty()) first = std::string(bytes.substr(0, bytes.find('\n')));
  };
  for (const TupleSegment& segment : list.segments()) {
    // A text may make no row (a join finds no partner for it), so ever more
    // of the segment's texts are tried, each made once.
    size_t done = 0;
    for (size_t take = 1; done < segment.base.count && texts > 0; take *= 2) {
      take = std::min({take, segment.base.count - done, texts});
      const TupleRun upTo = prefixOf(segment.base, done + take);
      TupleRun part = upTo;
      if (done > 0) {
        const size_t skipped = prefixOf(segment.base, done).size + 1;
        part.data += skipped;
        part.size -= skipped;
        part.count -= done;
      }
      TupleList one;
      one.appendSegment(TupleSegment{part, segment.stages});
      writeRows(one, prepared, pool, keepFirst);
      if (first) return first;
      done += take;
      texts -= take;
    }
  }
  return first;
}

std::optional<std::vector<uint64_t>> pairsWithoutEachKeyField(
    const TupleList& left, const TupleList& right, const std::vector<int32_t>& leftKey,
    const std::vector<int32_t>& rightKey, const PreparedStages& prepared, WorkerPool& pool) {
  if (!prepared.covers(left) || leftKey.size() != rightKey.size()) return std::nullopt;
  const size_t n = leftKey.size();
  uint64_t tuples = 0;
  for (const TupleSegment& segment : right.segments()) tuples += segment.base.count;
  if (tuples >= UINT32_MAX) return std::nullopt;
  // The right tuples' keys, each tuple's fields read once for all the
  // positions left out, in stretches on the pool's threads; then one table
  // per position, each made on a thread of its own. A text that a changed
  // input no longer has leaves its keys at 0: such a run fails in the end.
  std::vector<std::vector<uint64_t>> keys(n, std::vector<uint64_t>(tuples, 0));
  size_t first = 0;  // the number of the segment's first text
  for (const TupleSegment& segment : right.segments()) {
    if (segment.base.count == 0) continue;
    const size_t threads = static_cast<size_t>(pool.threads());
    const Stretches stretches(
        segment.base, std::max(pool.morselBytes(), segment.base.size / (4 * threads) + 1), pool);
    pool.forEach(stretches.count(), [&](int, size_t c) {
      KeysWithout text(rightKey);
      size_t i = first + stretches.firstLine(c);
      stretches.forEachCountedLine(c, [&](std::string_view t) {
        if (i >= tuples) return;
        text.read(t);
        for (size_t k = 0; k < n; ++k) keys[k][i] = text.without(k);
        ++i;
      });
    });
    first += segment.base.count;
  }
  std::vector<KeyCounts> rightKeys(n);
  pool.forEach(n, [&](int, size_t k) { rightKeys[k] = KeyCounts(std::move(keys[k])); });
  keys.clear();
  // The left rows' keys, then looked up in pieces on the pool's threads:
  // the lookups, not the making of rows, take the time.
  std::vector<std::vector<uint64_t>> leftKeys(n);
  KeysWithout leftRow(leftKey);
  writeRows(left, prepared, pool, [&](std::string_view bytes) {
    eachText(bytes, [&](std::string_view row) {
      leftRow.read(row);
      for (size_t k = 0; k < n; ++k) leftKeys[k].push_back(leftRow.without(k));
    });
  });
  constexpr size_t kPiece = size_t{1} << 16;
  std::vector<std::pair<size_t, size_t>> pieces;  // position, first key
  for (size_t k = 0; k < n; ++k) {
    for (size_t at = 0; at < leftKeys[k].size(); at += kPiece) pieces.emplace_back(k, at);
  }
  std::vector<uint64_t> found(pieces.size(), 0);
  pool.forEach(pieces.size(), [&](int, size_t p) {
    const std::vector<uint64_t>& keys = leftKeys[pieces[p].first];
    const size_t end = std::min(keys.size(), pieces[p].second + kPiece);
    for (size_t i = pieces[p].second; i < end; ++i) {
      found[p] += rightKeys[pieces[p].first].count(keys[i]);
    }
  });
  std::vector<uint64_t> pairs(n, 0);
  for (size_t p = 0; p < pieces.size(); ++p) pairs[pieces[p].first] += found[p];
  return pairs;
}
