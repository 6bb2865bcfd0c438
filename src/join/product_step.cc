/*
 * Pairs each result tuple with each block tuple through a product stage; attributes of both sides
 * are kept, equal names included.
 */
#include <memory>

#include "join/join_steps.h"
#include "join/pipeline.h"

Relation productStep(const Relation& result, const Relation& block, WorkerPool& pool,
                     PreparedStages& prepared) {
  Relation product;
  product.attrs = result.attrs;
  product.attrs.insert(product.attrs.end(), block.attrs.begin(), block.attrs.end());
  TupleRun right = joinedRun(block.tuples, onThreadsOf(pool));
  // A product with an empty side has attributes but no tuples.
  if (right.count == 0) return product;
  auto stage = std::make_shared<const Stage>(Stage{ProductStage{right}});
  product.tuples = withStage(result.tuples, stage, pool, prepared);
  return product;
}
