#ifndef RELJOIN_JOIN_LINE_SPLIT_H_
#define RELJOIN_JOIN_LINE_SPLIT_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/line_feed.h"
#include "model/tuple_list.h"
#include "pool/worker_pool.h"

// Cutting a run of tuple texts into stretches (the words are explained in
// join/README.md): stretch c of `bytes` holds the texts that start in bytes
// [c * bytes, (c + 1) * bytes), so finding a stretch looks at no other, and
// every text is in exactly one. Morsels and index parts are stretches of
// their own sizes.

// The number of stretches of `run`.
inline size_t stretchCount(const TupleRun& run, size_t bytes) {
  return run.count == 0 ? 0 : run.size / bytes + 1;
}

// Where stretch c starts: just after the line feed that ends the last text
// starting before c * bytes; run.size + 1 past the end.
inline size_t stretchStart(const TupleRun& run, size_t bytes, size_t c) {
  if (c == 0) return 0;
  size_t from = c * bytes - 1;
  if (from >= run.size) return run.size + 1;
  const char* end = run.data + run.size;
  const char* nl = findLineFeed(run.data + from, end);
  return nl != end ? static_cast<size_t>(nl - run.data) + 1 : run.size + 1;
}

// The texts of stretch c, each but the last followed by a line feed; empty
// when no text starts in it.
inline std::string_view stretchLines(const TupleRun& run, size_t bytes, size_t c) {
  // Inside a text longer than a stretch no text starts: looking no further
  // than the stretch's own bytes for that keeps a long text from being
  // searched once for every stretch it spans.
  if (c > 0) {
    const size_t from = c * bytes - 1;
    if (from >= run.size) return {};
    if (std::memchr(run.data + from, '\n', std::min(bytes, run.size - from)) == nullptr) return {};
  }
  size_t begin = stretchStart(run, bytes, c);
  size_t end = stretchStart(run, bytes, c + 1);
  if (begin >= end) return {};
  return std::string_view(run.data + begin, end - 1 - begin);
}

// Calls f(text) for each text of `lines` (texts separated by line feeds; an
// empty view with no data holds none).
template <class F>
void forEachLine(std::string_view lines, F&& f) {
  if (lines.data() == nullptr) return;
  const char* p = lines.data();
  const char* end = p + lines.size();
  for (;;) {
    const char* nl = findLineFeed(p, end);
    f(std::string_view(p, static_cast<size_t>(nl - p)));
    if (nl == end) return;
    p = nl + 1;
  }
}

// The stretches of a run with the number of the first text of each, counted on
// the pool's threads: what a task needs to fill arrays indexed by text.
class Stretches {
 public:
  Stretches(const TupleRun& run, size_t bytes, WorkerPool& pool);

  size_t count() const { return first_.size(); }
  size_t firstLine(size_t c) const { return first_[c]; }
  // The texts counted in stretch c, and in all.
  size_t lines(size_t c) const { return (c + 1 < count() ? first_[c + 1] : total_) - first_[c]; }
  size_t total() const { return total_; }

  // Calls f(text) for each text of stretch c, but for no more than lines(c)
  // of them, and returns how many it called it for: the run's bytes may be
  // a mapped input's, which another process can change between two looks
  // (platform/mapped_file.h), and arrays sized by the count must hold.
  template <class F>
  size_t forEachCountedLine(size_t c, F&& f) const {
    const size_t most = lines(c);
    size_t seen = 0;
    const std::string_view texts = stretchLines(run_, bytes_, c);
    if (texts.data() == nullptr || most == 0) return 0;
    const char* p = texts.data();
    const char* end = p + texts.size();
    for (;;) {
      const char* nl = findLineFeed(p, end);
      f(std::string_view(p, static_cast<size_t>(nl - p)));
      if (++seen == most || nl == end) return seen;
      p = nl + 1;
    }
  }

 private:
  TupleRun run_;
  size_t bytes_;
  std::vector<size_t> first_;
  size_t total_ = 0;
};

#endif  // RELJOIN_JOIN_LINE_SPLIT_H_
