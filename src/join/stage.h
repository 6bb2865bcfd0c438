#ifndef RELJOIN_JOIN_STAGE_H_
#define RELJOIN_JOIN_STAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "join/join_index.h"
#include "model/tuple_list.h"

// What the shared-name test finds out about joining a block to the result
// so far: everything a join step needs, so that the steps only read their
// inputs.
struct JoinPlan {
  // The pair trace lines, in order: one per pair of a result attribute and
  // a block attribute.
  std::vector<std::string> trace;
  bool shared = false;  // some block attribute is named like a result one
  // Each result attribute that a block attribute names (leftKey) is compared
  // with the last block attribute of that name (rightKey, pairwise).
  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  // The block positions whose fields a join appends, ascending.
  std::vector<int32_t> carried;
};

// Each row, followed by "," and each tuple of `right`, in order.
struct ProductStage {
  explicit ProductStage(const TupleRun& right);

  TupleRun right;
  // Each right tuple with its "," in front, one after another; tails()
  // gives them as pieces.
  std::string tails;
  std::vector<size_t> tailEnds;
};

// Each row, followed for every tuple of `right` whose key fields equal the
// row's, in order, by "," and each carried field of that tuple.
struct JoinStage {
  JoinStage(const JoinPlan& plan, const TupleRun& right);

  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  std::vector<int32_t> carried;
  // True when the carried fields are consecutive and not the first: then a
  // tuple that has them all holds them, with their commas, as one piece.
  bool carriedInOnePiece = false;
  TupleRun right;
  // The index of `right`, in one part, or in several when the texts exceed
  // what one index holds: each part indexes the next stretch of the run, so
  // looking a key up in each part in turn finds its tuples in the run's
  // order. Built before any row reaches the stage (join/pipeline.h), and
  // only read from then on.
  mutable std::vector<std::shared_ptr<const JoinIndex>> index;
};

struct Stage {
  std::variant<ProductStage, JoinStage> step;
};

#endif  // RELJOIN_JOIN_STAGE_H_
