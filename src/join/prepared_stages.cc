#include "join/prepared_stages.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "join/line_split.h"
#include "platform/run_stats.h"

namespace {

// Bytes of tuple text that one part of a join index takes at most.
constexpr size_t kIndexPartBytes = size_t{1} << 30;

// The part size for a pool with morsels of `morselBytes`: tests that make
// tiny morsels make tiny parts too, so that they look keys up in several.
size_t indexPartBytes(size_t morselBytes) {
  return morselBytes < WorkerPool::kMorselBytes ? morselBytes * 16 : kIndexPartBytes;
}

// The texts in `lines`, which holds at least one.
size_t lineCount(std::string_view lines) {
  // Line feeds stand only between texts, so "a\nb\nc" has two and counts as 3, and an empty view
  // counts as one empty text.
  return 1 + static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
}

PreparedProduct prepareProduct(const ProductStage& product) {
  PreparedProduct prepared;
  if (product.right.count == 0) return prepared;
  forEachLine(product.right.bytes(), [&prepared](TupleText t) {
    prepared.tails.push_back(',');
    prepared.tails.append(t.data(), t.size());
    prepared.tailEnds.push_back(prepared.tails.size());
    prepared.tailFields.push_back(1 + static_cast<size_t>(std::count(t.begin(), t.end(), ',')));
  });
  return prepared;
}

PreparedJoin prepareJoin(const JoinStage& join, WorkerPool& pool) {
  PreparedJoin prepared;
  prepared.leftKey = join.leftKey;
  prepared.leftFields = KeyFields(join.leftKey);
  prepared.appended = join.appended;
  const std::vector<int32_t>& appended = join.appended;
  prepared.appendedInOnePiece = !appended.empty() && appended.front() > 0;
  for (size_t c = 1; c < appended.size(); ++c) {
    prepared.appendedInOnePiece = prepared.appendedInOnePiece && appended[c] == appended[c - 1] + 1;
  }
  // A run that one index can hold gets one, so that a lookup probes one
  // table; a larger one is cut into parts, each within an index's limits.
  const size_t mostBytes = indexPartBytes(pool.morselBytes());
  const bool whole = join.right.size <= JoinIndex::kMaxBytes && mostBytes >= kIndexPartBytes;
  const size_t partBytes = whole ? join.right.size + 1 : mostBytes;
  const size_t parts = stretchCount(join.right, partBytes);
  for (size_t c = 0; c < parts; ++c) {
    std::string_view texts = stretchLines(join.right, partBytes, c);
    if (texts.data() == nullptr) continue;
    TupleRun part{texts.data(), texts.size(), parts == 1 ? join.right.count : lineCount(texts),
                  join.right.owner};
    RunStats::Phase phase("index of " + std::to_string(part.count) + " tuples");
    prepared.parts.push_back(std::make_shared<const JoinIndex>(part, join.rightKey, pool));
  }
  return prepared;
}

}  // namespace

void PreparedStages::add(const TupleList& list, WorkerPool& pool) {
  for (const TupleSegment& segment : list.segments()) {
    if (segment.base.count == 0) continue;
    for (const std::shared_ptr<const Stage>& stage : segment.stages) {
      if (stages_.count(stage.get()) != 0) continue;
      std::shared_ptr<const PreparedStage> prepared;
      if (const auto* product = std::get_if<ProductStage>(&stage->op)) {
        prepared = std::make_shared<const PreparedStage>(prepareProduct(*product));
      } else {
        prepared = std::make_shared<const PreparedStage>(
            prepareJoin(std::get<JoinStage>(stage->op), pool));
      }
      stages_.emplace(stage.get(), Entry{stage, std::move(prepared)});
    }
  }
}

const PreparedStage& PreparedStages::of(const Stage& stage) const {
  const auto found = stages_.find(&stage);
  if (found == stages_.end()) throw std::logic_error("rows asked of a stage not prepared");
  return *found->second.prepared;
}

bool PreparedStages::covers(const TupleList& list) const {
  for (const TupleSegment& segment : list.segments()) {
    if (segment.base.count == 0) continue;
    for (const std::shared_ptr<const Stage>& stage : segment.stages) {
      if (stages_.count(stage.get()) == 0) return false;
    }
  }
  return true;
}

void PreparedStages::keepOnly(const TupleList& list) {
  if (stages_.empty()) return;
  std::unordered_map<const Stage*, Entry> kept;
  for (const TupleSegment& segment : list.segments()) {
    for (const std::shared_ptr<const Stage>& stage : segment.stages) {
      auto found = stages_.find(stage.get());
      // A stage met again in a later segment leaves the map as it is.
      if (found != stages_.end()) kept.insert(*found);
    }
  }
  stages_ = std::move(kept);
}

PreparedStages prepareStages(const TupleList& list, WorkerPool& pool) {
  PreparedStages prepared;
  prepared.add(list, pool);
  return prepared;
}
