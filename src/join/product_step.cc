#include <memory>

#include "join/join_steps.h"
#include "join/pipeline.h"

void productStep(const Relation& result, const Relation& block, Relation& work) {
  work.attrs = result.attrs;
  work.attrs.insert(work.attrs.end(), block.attrs.begin(), block.attrs.end());
  TupleRun right = joinedRun(block.tuples);
  if (right.count == 0) return;
  auto stage = std::make_shared<const Stage>(Stage{ProductStage(right)});
  work.tuples.appendList(withStage(result.tuples, stage));
}
