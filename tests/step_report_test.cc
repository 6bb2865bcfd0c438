// The warnings about the join's steps and their stats lines.

#include "step_report.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/pipeline.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// The query line of the inputs below, with entry i at entries[i].
const std::string kText = "q(A,\nB,C)\n";
const std::vector<size_t> kEntries = {2, 5, 7};
const std::vector<std::string> kQuery = {"A", "B", "C"};

std::string written(const InputWarnings& warnings) {
  std::ostringstream out;
  warnings.write(kText, "in.txt", out);
  return out.str();
}

// Before any row is made, a product's size is all there is to go by.
TEST(StepWarnings, ProductSizeAgainstTheLimit) {
  const struct {
    RowCount rows;
    bool warns;
  } cases[] = {
      {RowCount(0), false},
      {RowCount(9999999), false},
      {RowCount(10000000), false},
      {RowCount(10000001), true},
      {RowCount(3162) *= RowCount(3162), false},
      {RowCount(3163) *= RowCount(3163), true},
      {RowCount(2000) *= RowCount(5001), true},
      {RowCount(UINT64_MAX) *= RowCount(UINT64_MAX), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.text());
    EXPECT_EQ(isLargeProduct(c.rows), c.warns);
    JoinStep step;
    step.entry = 1;
    step.products = 1;
    step.productRowsBeforeMaking = c.rows;
    RowTally tally;
    InputWarnings before;
    warnAboutSteps({step}, tally, false, kQuery, kEntries, before);
    EXPECT_EQ(written(before),
              c.warns ? "reljoin: in.txt:2: warning: 'A' and 'B' share no attribute: their "
                        "product has " +
                            c.rows.text() +
                            " rows; if a join was meant, give the attribute to join on one "
                            "name in both headers\n"
                      : "");
    // Told once: not again when the rows are made.
    InputWarnings after;
    warnAboutSteps({step}, tally, true, kQuery, kEntries, after);
    EXPECT_EQ(written(after), "");
  }
}

struct ChainRun {
  std::vector<JoinStep> steps;
  PreparedStages prepared;
  std::string before;  // the warnings before the rows are made
  std::string after;   // and after
  std::vector<std::string> stats;
};

// Runs the chain of kQuery over `relations` and makes its rows, with
// products of more than `limit` rows worth a warning.
void run(const std::vector<Relation>& relations, uint64_t limit, ChainRun& r) {
  std::ostringstream console;
  ChainResult result = evaluateJoinChain(kQuery, relations, testPool(), console);
  r.prepared = result.prepared;
  r.steps = result.steps;
  InputWarnings before;
  warnAboutSteps(r.steps, r.prepared.tally(), false, kQuery, kEntries, before, limit);
  r.before = written(before);
  prepareRows(result, testPool());
  writeRows(result.relation.tuples, result.prepared, testPool(), [](std::string_view) {});
  InputWarnings after;
  warnAboutSteps(r.steps, r.prepared.tally(), true, kQuery, kEntries, after, limit);
  r.after = written(after);
  r.stats = stepStatsLines(r.steps, r.prepared.tally(), kQuery);
}

// Made when a test asks, not before main: a relation's tuples take memory
// that the memory budget's tests count.
Relation relationA() { return rel("A", {{"k", "int"}, {"a", "int"}}, {"1,1", "2,2", "2,3"}); }
Relation relationB() { return rel("B", {{"k", "int"}, {"b", "int"}}, {"2,7", "2,8", "3,9"}); }
Relation relationC() { return rel("C", {{"c", "int"}}, {"1", "2", "3"}); }

// After a join, a product's size is known only from the join's rows.
TEST(StepWarnings, ProductAfterAJoinOnceItsRowsAreMade) {
  ChainRun r;
  run({relationA(), relationB(), relationC()}, 11, r);
  EXPECT_EQ(r.before, "");
  EXPECT_EQ(r.after,
            "reljoin: in.txt:2: warning: the result so far ('A', 'B') and 'C' share no "
            "attribute: their product has 12 rows; if a join was meant, give the attribute to "
            "join on one name in both headers\n");
  ChainRun under;
  run({relationA(), relationB(), relationC()}, 12, under);
  EXPECT_EQ(under.before + under.after, "");
}

TEST(StepWarnings, EmptyJoinOnceWhereTheRowsRanOut) {
  const Relation c = rel("C", {{"a", "int"}, {"b", "int"}}, {"9,9"});
  ChainRun r;
  run({relationA(), relationB(), c}, kLargeProductRows, r);
  EXPECT_EQ(r.before, "");
  EXPECT_EQ(r.after,
            "reljoin: in.txt:2: warning: the result so far ('A', 'B') and 'C' share 'a' and 'b': "
            "no pair of their tuples agrees on both, so the result is empty; an attribute that "
            "means something else in each needs a name of its own\n");
  EXPECT_EQ(r.stats, (std::vector<std::string>{
                         "step 1: 'A' (3 tuples) and 'B' (3 tuples), joined on 'k': 4 rows",
                         "step 2: the result of step 1 (4 rows) and 'C' (1 tuple), joined on 'a' "
                         "and 'b': 0 rows"}));

  // The first empty join is the one: the steps after it have no rows on
  // their left.
  const Relation far = rel("B", {{"k", "int"}}, {"5"});
  const Relation c2 = rel("C", {{"k", "int"}}, {"5"});
  ChainRun first;
  run({relationA(), far, c2}, kLargeProductRows, first);
  EXPECT_EQ(first.after,
            "reljoin: in.txt:2: warning: 'A' and 'B' share 'k': no pair of their tuples agrees "
            "on it, so the result is empty; an attribute that means something else in each "
            "needs a name of its own\n");
}

TEST(StepWarnings, NoEmptyJoinWarningForWantOfTuples) {
  const Relation noTuples = rel("C", {{"k", "int"}}, {});
  ChainRun r;
  run({relationA(), relationB(), noTuples}, kLargeProductRows, r);
  EXPECT_EQ(r.before + r.after, "");
  // The join of A and B is never made, as C has no tuples to meet it.
  EXPECT_EQ(r.stats,
            (std::vector<std::string>{
                "step 1: 'A' (3 tuples) and 'B' (3 tuples), joined on 'k': rows not made",
                "step 2: the result of step 1 (rows not made) and 'C' (0 tuples), joined on "
                "'k': 0 rows"}));
}

TEST(StepStats, ProductAndMissingBlock) {
  ChainRun r;
  run({relationA(), relationC()}, kLargeProductRows, r);
  EXPECT_EQ(r.stats,
            (std::vector<std::string>{
                "step 1: 'A' (3 tuples) and 'B' (no block): 0 rows",
                "step 2: the result of step 1 (0 rows) and 'C' (3 tuples), a product: 0 rows"}));
}

}  // namespace
