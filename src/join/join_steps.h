#ifndef RELJOIN_JOIN_JOIN_STEPS_H_
#define RELJOIN_JOIN_JOIN_STEPS_H_

#include "join/stage.h"
#include "model/relation.h"

// The shared-name test: compares every attribute of `result` with every
// attribute of `block`, in order, and plans the join of the two: the trace
// line of each pair ("name type name type"), which block attributes a join
// appends, and which fields it compares.
JoinPlan markSharedAttrs(const Relation& result, const Relation& block);

// work's attributes become result's followed by block's, and the product of
// result's and block's tuples (each left tuple, "," and each right tuple) is
// appended to work's tuples, after those it holds.
void productStep(const Relation& result, const Relation& block, Relation& work);

// The natural join of result and block as `plan` says: result's attributes
// followed by the carried block attributes, and one tuple per pair of tuples
// that agree on every key field (the left tuple, then "," and each carried
// field of the right one), in the order of nested loops over result's tuples
// and then block's.
Relation naturalJoinStep(const Relation& result, const Relation& block, const JoinPlan& plan);

#endif  // RELJOIN_JOIN_JOIN_STEPS_H_
