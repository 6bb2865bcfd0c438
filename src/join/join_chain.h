#ifndef RELJOIN_JOIN_JOIN_CHAIN_H_
#define RELJOIN_JOIN_JOIN_CHAIN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "join/prepared_stages.h"
#include "join/row_tally.h"
#include "model/relation.h"
#include "model/row_count.h"
#include "pool/worker_pool.h"

// What one query entry after the first did to the result, for the warnings
// and the stats: the rows are those of lists watched in the prepared
// stages' tally (join/row_tally.h), known once the pipeline has made them.
struct JoinStep {
  size_t entry = 0;  // the query entry, 1 for the second
  // Blocks of the entry that shared an attribute with the result (a natural
  // join) and that shared none (a product).
  size_t joins = 0;
  size_t products = 0;
  // The names of the shared attributes of its joins, each once, in the
  // order of the result's attributes.
  std::vector<std::string> shared;
  // A block of the entry that a join took had no tuple: the join is empty
  // for want of tuples, not of agreement.
  bool joinedEmptyBlock = false;
  uint64_t rightTuples = 0;          // in all blocks of the entry
  RowTally::ListId left = 0;         // the result before the entry
  RowTally::ListId result = 0;       // the result after it
  RowTally::ListId productRows = 0;  // the rows its products added to the result
  // The same, when the sizes give it without making the rows: no join
  // stands before the products.
  std::optional<RowCount> productRowsBeforeMaking;
  // Pairs of a name of the result before a product of the entry and a name
  // of the block it made the product with that look like one attribute's
  // (model/name_likeness.h): the first kLikeNamesKept, each once, and how
  // many there are.
  static constexpr size_t kLikeNamesKept = 3;
  std::vector<std::pair<std::string, std::string>> likeNames;
  size_t likeNamesFound = 0;
  // When the entry has one block and it was joined: the join's two sides,
  // for the checks that read their values once the rows are made; not for
  // a left side that the tally does not count (RowTally::watch).
  struct Sides {
    TupleList left;   // the result before the entry
    TupleList right;  // the block's tuples
    std::vector<int32_t> leftKey;
    std::vector<int32_t> rightKey;
  };
  std::optional<Sides> sides;
};

// A chain's result: the relation, which the pipeline makes the rows of only
// when they are written, with what that takes.
struct ChainResult {
  Relation relation;
  // The stages of relation's tuples prepared so far; prepareRows() prepares
  // the rest. Its tally counts each step's rows as they are made.
  PreparedStages prepared;
  // What each entry after the first did, one JoinStep each, in order.
  std::vector<JoinStep> steps;
};

// Combines the relations named by `queryList`, left to right. The first name
// takes the first block of that name; each later name takes every block of
// that name, in file order, joining it to the result so far when an
// attribute name is shared and forming the product otherwise. Writes the
// pair trace lines to `console` as it goes. An entry that names no block
// leaves the result without tuples, the first one without attributes too
// (the reader's warnings say so, with the line). Reads the blocks only.
// Tuples are made later (join/pipeline.h), but for those that pass through
// too many stages, which are made on `pool`'s threads; the stages prepared
// for that which the result still has are kept in `prepared`.
ChainResult evaluateJoinChain(const std::vector<std::string>& queryList,
                              const std::vector<Relation>& relations, WorkerPool& pool,
                              std::ostream& console);

// The same over blocks given in order, one list per entry: entry i takes
// entries[i] (the first, its first block), whatever the blocks' names. It
// writes no pair trace lines: a run over such blocks prints none, and the
// lines would be as many as each step's attributes multiplied.
ChainResult evaluateJoinChain(const std::vector<std::vector<const Relation*>>& entries,
                              WorkerPool& pool);

// Prepares, on `pool`'s threads, every stage of the result's tuples that is
// not prepared yet, so that its rows can be written. Throws
// std::length_error when a join's right run is more than its index can hold.
void prepareRows(ChainResult& result, WorkerPool& pool);

#endif  // RELJOIN_JOIN_JOIN_CHAIN_H_
