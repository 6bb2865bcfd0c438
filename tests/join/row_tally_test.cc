// The rows of each step of a join chain, counted as the pipeline makes
// them: exact for every number of threads and morsel size, once for a list
// that a later step makes more than once, and unknown for rows never made.

#include "join/row_tally.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/join_chain.h"
#include "join/pipeline.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// The rows after each step of `queryList` once the result's rows are made
// (-1: not made), the first entry's tuples first.
std::vector<long> rowsAfterSteps(const std::vector<std::string>& queryList,
                                 const std::vector<Relation>& relations) {
  std::ostringstream console;
  ChainResult result = evaluateJoinChain(queryList, relations, testPool(), console);
  prepareRows(result, testPool());
  writeRows(result.relation.tuples, result.prepared, testPool(), [](std::string_view) {});
  const PreparedStages& prepared = result.prepared;
  std::vector<long> rows;
  for (const JoinStep& step : result.steps) {
    if (rows.empty()) {
      std::optional<uint64_t> left = prepared.tally().rows(step.left);
      rows.push_back(left ? static_cast<long>(*left) : -1);
    }
    std::optional<uint64_t> after = prepared.tally().rows(step.result);
    rows.push_back(after ? static_cast<long>(*after) : -1);
  }
  return rows;
}

// Nine blocks of one name, each a product, make nine times the segments at
// each step: past the tally's bound a step's rows are left uncounted, not
// kept and counted at the cost of more than the join.
TEST(RowTally, ListsOfTooManySegmentsAreNotCounted) {
  std::vector<Relation> relations = {rel("R", {{"a", "int"}}, {"1"})};
  for (int i = 0; i < 9; ++i) relations.push_back(rel("T", {}, {"x"}));
  static_assert(
      9 * 9 * 9 <= RowTally::kMaxCountedSegments && 9 * 9 * 9 * 9 > RowTally::kMaxCountedSegments,
      "the fourth step crosses the bound");
  EXPECT_EQ(rowsAfterSteps({"R", "T", "T", "T", "T"}, relations),
            (std::vector<long>{1, 9, 81, 729, -1}));
}

TEST(RowTally, RowsAfterEachStep) {
  const Relation r = rel("R", {{"k", "int"}, {"a", "int"}}, {"1,1", "2,2", "2,3", "3,4"});
  const Relation s = rel("S", {{"k", "int"}, {"b", "int"}}, {"2,7", "2,8", "3,9", "5,0"});
  const Relation t = rel("T", {{"c", "int"}}, {"1", "2", "3"});
  const Relation t2 = rel("T", {{"c", "int"}}, {"4", "5"});
  const Relation none = rel("N", {{"n", "int"}}, {});
  const Relation far = rel("F", {{"k", "int"}}, {"9"});
  const struct {
    const char* what;
    std::vector<std::string> queryList;
    std::vector<Relation> relations;
    std::vector<long> rows;
  } cases[] = {
      {"a join", {"R", "S"}, {r, s}, {4, 5}},
      {"a join, then a product", {"R", "S", "T"}, {r, s, t}, {4, 5, 15}},
      {"a join that nothing passes, then a product", {"R", "F", "T"}, {r, far, t}, {4, 0, 0}},
      // The join's rows are made once through each block of T, and
      // counted once.
      {"two products of one name after a join", {"R", "S", "T"}, {r, s, t, t2}, {4, 5, 25}},
      {"a step after it has no tuples: the join's rows are never made",
       {"R", "S", "N"},
       {r, s, none},
       {4, -1, 0}},
      {"an entry that names no block", {"R", "S", "X"}, {r, s}, {4, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rowsAfterSteps(c.queryList, c.relations), c.rows);
  }
}

// Past kMaxStages a segment's rows are made and stored during the chain:
// those are counted too.
TEST(RowTally, StoredSegmentsAreCounted) {
  std::vector<std::string> queryList = {"R"};
  std::vector<Relation> relations = {rel("R", {{"k", "int"}}, {"1", "2", "2"})};
  for (size_t i = 0; i < kMaxStages + 3; ++i) {
    const std::string name = "S" + std::to_string(i);
    queryList.push_back(name);
    relations.push_back(rel(name.c_str(), {{"k", "int"}}, {"2", "1"}));
  }
  const std::vector<long> rows = rowsAfterSteps(queryList, relations);
  ASSERT_EQ(rows.size(), queryList.size());
  for (long n : rows) EXPECT_EQ(n, 3);
}

TEST(RowsWithoutMaking, KnownThroughProductsOnly) {
  std::ostringstream console;
  const std::vector<Relation> relations = {rel("A", {{"a", "int"}}, {"1", "2", "3"}),
                                           rel("B", {{"b", "int"}}, {"1", "2"}),
                                           rel("C", {{"a", "int"}}, {"1"})};
  const Relation product = evaluateJoinChain({"A", "B"}, relations, testPool(), console).relation;
  ASSERT_TRUE(rowsWithoutMaking(product.tuples).has_value());
  EXPECT_EQ(rowsWithoutMaking(product.tuples)->text(), "6");
  const Relation joined =
      evaluateJoinChain({"A", "B", "C"}, relations, testPool(), console).relation;
  EXPECT_FALSE(rowsWithoutMaking(joined.tuples).has_value());
}

}  // namespace
