#ifndef RELJOIN_JOIN_ORDERED_OUTPUT_H_
#define RELJOIN_JOIN_ORDERED_OUTPUT_H_

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "join/row_buffer.h"

// Puts the rows that threads make for numbered morsels into one sink in
// morsel order, whatever order the threads finish in, so the bytes never
// depend on the number of threads or on timing.
//
// The morsel next in line has its turn. Its thread hands its rows to the
// sink as it goes; other threads keep theirs until their morsel's turn
// comes. Memory stays bounded: a thread waits before it takes a morsel too
// far ahead of the one whose turn it is, or before it keeps too many bytes
// of one; the thread whose turn it is never waits, so the work always
// moves on.
class OrderedOutput {
 public:
  // `window`: how far ahead of the turn a morsel may be started.
  // `spillBytes`: rows a thread collects before it offers them to the sink;
  // it keeps eight times as many at most before it waits for its turn.
  OrderedOutput(const RowSink& sink, size_t window, size_t spillBytes);

  size_t spillBytes() const { return spillBytes_; }

  // Called before morsel m is started; waits while m is too far ahead.
  void waitToStart(size_t m);
  // Morsel m's thread has `rows` waiting: they go to the sink now when m is
  // the turn's; otherwise, when they are too many, the thread waits for m's
  // turn. Leaves `rows` empty when it wrote them.
  void spill(size_t m, RowBuffer& rows);
  // Morsel m is complete with `rows`; they are written when its turn comes,
  // with those of every complete morsel after it. `rows` is left empty,
  // possibly another buffer.
  void finish(size_t m, RowBuffer& rows);
  // Wakes every waiting thread for good, after a failure elsewhere.
  void abort();

  static constexpr size_t kSpillBytes = size_t{1} << 20;

 private:
  const RowSink& sink_;
  const size_t window_;
  const size_t spillBytes_;
  const size_t holdBytes_;
  std::mutex mu_;
  std::condition_variable moved_;
  size_t turn_ = 0;  // the morsel whose turn it is
  bool aborted_ = false;
  std::map<size_t, RowBuffer> done_;  // complete morsels after the turn's
  std::vector<RowBuffer> reusable_;   // emptied buffers, for reuse
};

#endif  // RELJOIN_JOIN_ORDERED_OUTPUT_H_
