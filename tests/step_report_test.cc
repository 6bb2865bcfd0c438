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
void run(const std::vector<Relation>& relations, uint64_t limit, ChainRun& r,
         const std::vector<std::string>& query = kQuery) {
  std::ostringstream console;
  ChainResult result = evaluateJoinChain(query, relations, testPool(), console);
  r.prepared = result.prepared;
  r.steps = result.steps;
  InputWarnings before;
  warnAboutSteps(r.steps, r.prepared.tally(), false, query, kEntries, before, limit);
  r.before = written(before);
  prepareRows(result, testPool());
  writeRows(result.relation.tuples, result.prepared, testPool(), [](std::string_view) {});
  InputWarnings after;
  const RowSource source{result.prepared, testPool()};
  warnAboutSteps(r.steps, r.prepared.tally(), true, query, kEntries, after, limit, &source);
  r.after = written(after);
  r.stats = stepStatsLines(r.steps, r.prepared.tally(), query);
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
            "no pair of their tuples agrees on both, so the result is empty (the first of each "
            "holds ('2', '7') vs ('9', '9')); an attribute that means something else in each "
            "needs a name of its own\n");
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
            "on it, so the result is empty (the first of each holds '1' vs '5'); an attribute "
            "that means something else in each needs a name of its own\n");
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

TEST(StepWarnings, ProductBetweenNamesThatLookAlike) {
  const std::string product =
      "reljoin: in.txt:2: warning: 'A' and 'B' share no attribute, so the step is a product "
      "(every pair of their tuples), but ";
  const std::string hint =
      "; if a join was meant, give the attribute to join on one name in both headers\n";
  const struct {
    AttrList left;
    AttrList right;
    std::string warning;
  } cases[] = {
      {{{"Year", "int"}},
       {{"year", "int"}},
       product + "'Year' and 'year' differ only in case" + hint},
      {{{"city", "int"}, {"n", "int"}},
       {{"m", "int"}, {"citi", "int"}},
       product + "'city' and 'citi' differ by one letter" + hint},
      {{{"Year", "int"}, {"city", "int"}},
       {{"year", "int"}, {"cities", "int"}, {"City", "int"}},
       product + "'Year' and 'year' differ only in case and 'city' and 'City' differ only in case" +
           hint},
      {{{"Abcd", "int"}, {"Bcde", "int"}, {"Cdef", "int"}, {"Defg", "int"}},
       {{"abcd", "int"}, {"bcde", "int"}, {"cdef", "int"}, {"defg", "int"}},
       product +
           "'Abcd' and 'abcd' differ only in case, 'Bcde' and 'bcde' differ only in case, 'Cdef' "
           "and 'cdef' differ only in case, and 1 more such pairs" +
           hint},
      {{{"x", "int"}}, {{"y", "int"}}, ""},
      {{{"name1", "int"}}, {{"name2", "int"}}, ""},
      {{{"a100", "int"}}, {{"b100", "int"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    ChainRun r;
    run({makeRelation("A", c.left, {"1"}), makeRelation("B", c.right, {"2"})}, kLargeProductRows, r,
        {"A", "B"});
    EXPECT_EQ(r.before, c.warning);
    EXPECT_EQ(r.after, "") << "told before the rows are made, once";
  }
  // A later product compares the names of every relation before it, and
  // each step the names that its own blocks bring.
  ChainRun later;
  run({makeRelation("A", {{"Year", "int"}}, {"1"}), makeRelation("B", {{"city", "int"}}, {"2"}),
       makeRelation("C", {{"year", "int"}, {"citi", "int"}}, {"3,4"})},
      kLargeProductRows, later);
  EXPECT_EQ(later.before,
            "reljoin: in.txt:2: warning: the result so far ('A', 'B') and 'C' share no attribute, "
            "so the step is a product (every pair of their tuples), but 'Year' and 'year' differ "
            "only in case and 'city' and 'citi' differ by one letter" +
                hint);
  // A large product says it in its own warning.
  ChainRun large;
  run({makeRelation("A", {{"Year", "int"}}, {"1", "2"}),
       makeRelation("B", {{"year", "int"}}, {"3"})},
      1, large, {"A", "B"});
  EXPECT_EQ(large.before,
            "reljoin: in.txt:2: warning: 'A' and 'B' share no attribute: their product has 2 rows, "
            "though 'Year' and 'year' differ only in case" +
                hint);
  EXPECT_EQ(large.after, "");
  // Names alike in a join's other names say nothing: the step is no product.
  ChainRun join;
  run({makeRelation("A", {{"k", "int"}, {"Year", "int"}}, {"1,1"}),
       makeRelation("B", {{"k", "int"}, {"year", "int"}}, {"1,2"})},
      kLargeProductRows, join, {"A", "B"});
  EXPECT_EQ(join.before + join.after, "");
}

// Two hourly series of `hours` hours sharing `date` and `temp`, the
// temperatures of B those of A taken `stride` hours apart, modulo 50; with
// several `copies` of each hour in B, each 7 degrees above the last.
std::vector<Relation> twoSeries(size_t hours, size_t stride, size_t copies = 1) {
  TupleTexts a;
  TupleTexts b;
  for (size_t h = 0; h < hours; ++h) {
    const std::string date = "d" + std::to_string(h);
    a.push_back(date + "," + std::to_string(h % 50));
    for (size_t c = 0; c < copies; ++c)
      b.push_back(date + "," + std::to_string((h * stride + c * 7) % 50));
  }
  return {makeRelation("A", {{"date", "char"}, {"temp", "int"}}, a),
          makeRelation("B", {{"date", "char"}, {"temp", "int"}}, b)};
}

TEST(StepWarnings, KeyNameThatKeepsAlmostNoPairs) {
  // B's temperature is A's three times over: the same at hours 0, 25, 50
  // and 75. `date` alone pairs 100 rows, `temp` alone 200.
  ChainRun r;
  run(twoSeries(100, 3), kLargeProductRows, r, {"A", "B"});
  EXPECT_EQ(r.before, "");
  EXPECT_EQ(r.after,
            "reljoin: in.txt:2: warning: 'A' and 'B' share 'date' and 'temp': of the 100 pairs "
            "of their tuples that agree on 'date', 4 agree on 'temp' too; if 'temp' means "
            "something else in each, give it a name of its own\n");
  EXPECT_EQ(r.stats, (std::vector<std::string>{"step 1: 'A' (100 tuples) and 'B' (100 tuples), "
                                               "joined on 'date' and 'temp': 4 rows"}));

  const struct {
    const char* what;
    size_t hours;
    size_t stride;
    size_t copies;
  } quiet[] = {
      {"fewer than 100 pairs agree on the others", 60, 3, 1},
      {"the result is more than a twentieth of a side", 100, 11, 1},  // 20 rows
      {"the same temperatures: a join on both that keeps every pair", 100, 1, 1},
      // Each of A's rows meets three of B's on `date`: no key alone.
      {"the others pair one row with several tuples", 100, 3, 3},
  };
  for (const auto& c : quiet) {
    SCOPED_TRACE(c.what);
    ChainRun q;
    run(twoSeries(c.hours, c.stride, c.copies), kLargeProductRows, q, {"A", "B"});
    EXPECT_EQ(q.before + q.after, "");
  }
}

// A key of two names where neither alone is a key, as a patient's visits
// and lab results on the patient and the date: meant, and never told.
TEST(StepWarnings, NoneForAMeantKeyOfTwoNames) {
  TupleTexts visits;
  TupleTexts labs;
  for (size_t p = 0; p < 60; ++p) {
    for (size_t v = 0; v < 8; ++v) {
      visits.push_back("p" + std::to_string(p) + ",day" + std::to_string(p * 7 + v * 40));
    }
    // Two patients' lab results fall on a visit's day.
    labs.push_back("p" + std::to_string(p) + ",day" + std::to_string(p < 2 ? p * 7 : p * 7 + 1));
  }
  ChainRun r;
  run({makeRelation("A", {{"patient", "char"}, {"date", "char"}}, visits),
       makeRelation("B", {{"patient", "char"}, {"date", "char"}}, labs)},
      kLargeProductRows, r, {"A", "B"});
  EXPECT_EQ(r.before + r.after, "");
  EXPECT_EQ(r.stats, (std::vector<std::string>{"step 1: 'A' (480 tuples) and 'B' (60 tuples), "
                                               "joined on 'patient' and 'date': 2 rows"}));
}

}  // namespace
