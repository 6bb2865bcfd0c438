#ifndef RELJOIN_JOIN_JOIN_CHAIN_H_
#define RELJOIN_JOIN_JOIN_CHAIN_H_

#include <ostream>
#include <string>
#include <vector>

#include "model/relation.h"

// Combines the relations named by `queryList`, left to right, into `result`.
// The first name takes the first block of that name; each later name takes
// every block of that name, in file order, joining it to the result so far
// when an attribute name is shared and forming the product otherwise.
// Writes the pair trace lines to `console`; an entry that names no block
// leaves the result without tuples (the reader's warnings say so, with the
// line). `diag` takes nothing today. Reads the blocks only.
void evaluateJoinChain(const std::vector<std::string>& queryList,
                       const std::vector<Relation>& relations, Relation& result, Relation& work,
                       std::ostream& console, std::ostream& diag);

#endif  // RELJOIN_JOIN_JOIN_CHAIN_H_
