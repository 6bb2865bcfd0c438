#ifndef RELJOIN_JOIN_JOIN_CHAIN_H_
#define RELJOIN_JOIN_JOIN_CHAIN_H_

#include <ostream>
#include <string>
#include <vector>

#include "join/prepared_stages.h"
#include "join/worker_pool.h"
#include "model/relation.h"

// Combines the relations named by `queryList`, left to right, and returns
// the result. The first name takes the first block of that name; each later
// name takes every block of that name, in file order, joining it to the
// result so far when an attribute name is shared and forming the product
// otherwise. Writes the pair trace lines to `console` as it goes. An entry
// that names no block leaves the result without tuples, the first one
// without attributes too (the reader's warnings say so, with the line).
// Reads the blocks only. Tuples are made later (join/pipeline.h), but for
// those that pass through too many stages, which are made on `pool`'s
// threads; the stages prepared for that which the result still has are
// left in `prepared`, for its rows.
Relation evaluateJoinChain(const std::vector<std::string>& queryList,
                           const std::vector<Relation>& relations, WorkerPool& pool,
                           std::ostream& console, PreparedStages& prepared);

#endif  // RELJOIN_JOIN_JOIN_CHAIN_H_
