#ifndef RELJOIN_JOIN_JOIN_STEPS_H_
#define RELJOIN_JOIN_JOIN_STEPS_H_

#include <cstdint>
#include <ostream>
#include <vector>

#include "join/prepared_stages.h"
#include "model/relation.h"
#include "pool/worker_pool.h"

// What the shared-name test finds out about joining a block to the result
// so far: everything a join step needs, so that the steps only read their
// inputs.
struct JoinPlan {
  bool shared = false;  // some block attribute is named like a result one
  // Each result attribute that a block attribute names (leftKey) is compared
  // with the last block attribute of that name (rightKey, pairwise).
  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  // The block positions whose fields a join appends, ascending: those whose
  // name is no attribute name of the result.
  std::vector<int32_t> appended;
};

// The shared-name test: marks each block attribute whose name a result
// attribute has. The marks go into the returned plan, not into `block`, so
// that the blocks stay read-only: the unmarked attributes are those a join
// appends (`appended`), the marked ones those it compares (`leftKey`,
// `rightKey`), and `shared` says whether any is marked. It costs the two
// sides' attributes added, not multiplied.
JoinPlan markSharedAttrs(const Relation& result, const Relation& block);

// The pair trace of the test above, to `out`: one line per pair of a result
// attribute and a block attribute ("name type name type"), each ended by
// std::endl, every attribute of `result` with every attribute of `block`,
// in order. Only a run that prints the lines makes them: they are as many
// as the two sides' attributes multiplied.
void writePairTrace(const Relation& result, const Relation& block, std::ostream& out);

// The product of result and block: result's attributes followed by block's,
// and each left tuple followed by "," and each right tuple, in the order of
// nested loops over result's tuples and then block's. Tuples are made later
// (join/pipeline.h), but for those of a result already passed through
// kMaxStages stages, which are made and stored on `pool`'s threads first,
// with the stages that needs prepared in `prepared` (see withStage).
Relation productStep(const Relation& result, const Relation& block, WorkerPool& pool,
                     PreparedStages& prepared);

// The natural join of result and block as `plan` says: result's attributes
// followed by the appended block attributes, and one tuple per pair of
// tuples that agree on every key field (the left tuple, then "," and each
// appended field of the right one), in the order of nested loops over
// result's tuples and then block's. Tuples are made as for productStep.
Relation naturalJoinStep(const Relation& result, const Relation& block, const JoinPlan& plan,
                         WorkerPool& pool, PreparedStages& prepared);

#endif  // RELJOIN_JOIN_JOIN_STEPS_H_
