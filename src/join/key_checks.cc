#include "join/key_checks.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "join/pipeline.h"
#include "model/ertek.h"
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

// The hash of the fields of `text` at `key`, all but position `skip`.
uint64_t keyWithout(std::string_view text, const std::vector<int32_t>& key, size_t skip) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  const std::hash<std::string_view> hash;
  for (size_t j = 0; j < key.size(); ++j) {
    if (j == skip) continue;
    h = (h ^ hash(Ertek(text, key[j]))) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  }
  return h;
}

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
  // The right tuples' keys, sorted, one list per position left out.
  std::vector<std::vector<uint64_t>> rightKeys(n);
  for (const TupleSegment& segment : right.segments()) {
    if (segment.base.count == 0) continue;
    eachText(segment.base.bytes(), [&](std::string_view text) {
      for (size_t k = 0; k < n; ++k) rightKeys[k].push_back(keyWithout(text, rightKey, k));
    });
  }
  for (std::vector<uint64_t>& keys : rightKeys) std::sort(keys.begin(), keys.end());
  std::vector<uint64_t> pairs(n, 0);
  writeRows(left, prepared, pool, [&](std::string_view bytes) {
    eachText(bytes, [&](std::string_view row) {
      for (size_t k = 0; k < n; ++k) {
        const std::vector<uint64_t>& keys = rightKeys[k];
        const auto same = std::equal_range(keys.begin(), keys.end(), keyWithout(row, leftKey, k));
        pairs[k] += static_cast<uint64_t>(same.second - same.first);
      }
    });
  });
  return pairs;
}
