#ifndef RELJOIN_JOIN_ROW_TALLY_H_
#define RELJOIN_JOIN_ROW_TALLY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "model/row_count.h"
#include "model/tuple_list.h"

// The rows of a tuple list, counted as the pipeline makes them. A join's
// rows are known only once they are made (join/pipeline.h), so the join
// chain watches the result of each step, and the pipeline, which counts the
// rows that come out of each stage of a segment anyway, reports them here.
//
// A segment is known by its run and the stages it passes through, so a
// list whose segments a later step passes through several products (and so
// makes twice) is counted once. The counts are sums over morsels, the same
// for any number of threads.
class RowTally {
 public:
  using ListId = size_t;

  // From now on counts the rows of `list`, a copy of which is kept (so the
  // runs and stages that name its segments stay alive and unique). A list of
  // more than kMaxCountedSegments segments is not counted: its rows() stay
  // unknown. Only a query that combines relations with themselves over and
  // over makes such lists (an ordinary result has a segment or a few), and
  // keeping and counting each step's copy would then cost more time and
  // memory than the join itself.
  ListId watch(const TupleList& list);
  static constexpr size_t kMaxCountedSegments = 4096;

  // The pipeline made every row of `segment`: made[k] came out of its stage
  // k. Called by one thread at a time or by several.
  void record(const TupleSegment& segment, const std::vector<uint64_t>& made);

  // The rows of watched list `id`, once each of its segments has been made
  // or needs no making (a run with no stages); nothing while some segment
  // has not been made.
  std::optional<uint64_t> rows(ListId id) const;

 private:
  // A segment's run (its start and its texts) and its stages.
  using Path = std::tuple<const char*, size_t, std::vector<const Stage*>>;
  static Path pathOf(const TupleSegment& segment, size_t stages);

  mutable std::mutex mu_;
  std::vector<TupleList> lists_;
  std::vector<bool> counted_;                     // by list
  std::map<Path, std::optional<uint64_t>> made_;  // the watched paths
};

// The rows of `list` when they follow from the sizes of its runs and of its
// products' right sides, without making any: nothing when some segment
// passes through a join, or when the list has more segments than a tally
// counts.
std::optional<RowCount> rowsWithoutMaking(const TupleList& list);

#endif  // RELJOIN_JOIN_ROW_TALLY_H_
