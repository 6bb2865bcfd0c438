#ifndef RELJOIN_JOIN_KEY_CHECKS_H_
#define RELJOIN_JOIN_KEY_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/prepared_stages.h"
#include "model/tuple_list.h"
#include "pool/worker_pool.h"

// What the warnings about a join's key read from the rows of its two sides
// once the run has made its rows: the rows are made again (join/pipeline.h),
// so each check is bounded and runs only where a cheap test of the counts
// says it may find something.

// The first row of `list`, made through `prepared` from at most `texts`
// texts of the list's runs: nothing when those make no row, or when
// `prepared` does not cover the list.
std::optional<std::string> firstRow(const TupleList& list, const PreparedStages& prepared,
                                    WorkerPool& pool, size_t texts = size_t{1} << 16);

// For each position k of `leftKey`: the pairs of a row of `left` and a tuple
// of `right` (a list without stages) whose fields agree on every key
// position but k (leftKey[j] with rightKey[j], pairwise). The rows of `left`
// are made once, through `prepared`; nothing when it does not cover them,
// or when `right` has 2^32 tuples or more. The tables of `right`'s keys are
// made on `pool`'s threads, one per position.
// Keys are compared by a 64-bit hash of their fields, so a count may take in
// a pair whose fields differ with the odds of a hash collision.
std::optional<std::vector<uint64_t>> pairsWithoutEachKeyField(
    const TupleList& left, const TupleList& right, const std::vector<int32_t>& leftKey,
    const std::vector<int32_t>& rightKey, const PreparedStages& prepared, WorkerPool& pool);

#endif  // RELJOIN_JOIN_KEY_CHECKS_H_
