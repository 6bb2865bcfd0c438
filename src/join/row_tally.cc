/*
 * Counts a tuple list's rows, either from numbers reported as its segments are made or by
 * arithmetic alone. Watching a list files empty slots under the paths of its segments that need
 * making, recording fills the slots whose paths match, and asking for rows sums them. A count with
 * no slot is dropped, so watching must come before recording.
 */
#include "join/row_tally.h"

#include <variant>

RowTally::Path RowTally::pathOf(const TupleSegment& segment, size_t stages) {
  Path path{segment.base.data, segment.base.count, {}};
  for (size_t s = 0; s < stages; ++s) std::get<2>(path).push_back(segment.stages[s].get());
  return path;
}

RowTally::ListId RowTally::watch(const TupleList& list) {
  std::lock_guard<std::mutex> lock(mu_);
  if (list.segments().size() > kMaxCountedSegments) {
    // The placeholder keeps lists_ and counted_ equally long, so one id indexes both.
    lists_.emplace_back();
    counted_.push_back(false);
    return lists_.size() - 1;
  }
  for (const TupleSegment& segment : list.segments()) {
    if (segment.base.count == 0 || segment.stages.empty()) continue;
    // A path already present keeps its count, as emplace does not overwrite.
    made_.emplace(pathOf(segment, segment.stages.size()), std::nullopt);
  }
  lists_.push_back(list);
  counted_.push_back(true);
  return lists_.size() - 1;
}

void RowTally::record(const TupleSegment& segment, const std::vector<uint64_t>& made) {
  std::lock_guard<std::mutex> lock(mu_);
  if (made_.empty()) return;
  Path path = pathOf(segment, 0);
  // The path grows a stage per turn, so making stages A, B also fills a slot watched for A alone.
  for (size_t s = 0; s < segment.stages.size() && s < made.size(); ++s) {
    std::get<2>(path).push_back(segment.stages[s].get());
    auto watched = made_.find(path);
    // Assigned, not added, so a segment made twice counts once.
    if (watched != made_.end()) watched->second = made[s];
  }
}

std::optional<uint64_t> RowTally::rows(ListId id) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (!counted_.at(id)) return std::nullopt;
  uint64_t rows = 0;
  for (const TupleSegment& segment : lists_.at(id).segments()) {
    if (segment.base.count == 0) continue;
    if (segment.stages.empty()) {
      rows += segment.base.count;
      continue;
    }
    const std::optional<uint64_t>& made = made_.at(pathOf(segment, segment.stages.size()));
    if (!made) return std::nullopt;
    rows += *made;
  }
  return rows;
}

std::optional<RowCount> rowsWithoutMaking(const TupleList& list) {
  if (list.segments().size() > RowTally::kMaxCountedSegments) return std::nullopt;
  RowCount rows;
  for (const TupleSegment& segment : list.segments()) {
    // A run of 3 texts through products with 2 and 4 right tuples gives 3 * 2 * 4 = 24.
    RowCount segmentRows(segment.base.count);
    for (const auto& stage : segment.stages) {
      const auto* product = std::get_if<ProductStage>(&stage->op);
      if (product == nullptr) return std::nullopt;
      segmentRows *= RowCount(product->right.count);
    }
    rows += segmentRows;
  }
  return rows;
}
