/*
 * Joins a block onto a result by adding a join stage to its tuples, so the matching itself is left
 * until the rows are made.
 */
#include <memory>

#include "join/join_steps.h"
#include "join/pipeline.h"

Relation naturalJoinStep(const Relation& result, const Relation& block, const JoinPlan& plan,
                         WorkerPool& pool, PreparedStages& prepared) {
  Relation joined;
  joined.attrs = result.attrs;
  for (int32_t h : plan.appended) joined.attrs.push_back(block.attrs[static_cast<size_t>(h)]);
  TupleRun right = joinedRun(block.tuples, onThreadsOf(pool));
  // No right tuple means no match: the attributes stand, without tuples.
  if (right.count == 0) return joined;
  auto stage = std::make_shared<const Stage>(
      Stage{JoinStage{plan.leftKey, plan.rightKey, plan.appended, right}});
  joined.tuples = withStage(result.tuples, stage, pool, prepared);
  return joined;
}
