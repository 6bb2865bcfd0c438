// The rows of join results made on several threads in morsels of every
// size, against nested loops, and the ordered output that makes that safe.

#include "join/pipeline.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/input_text.h"
#include "input/relation_reader.h"
#include "join/join_steps.h"
#include "join/ordered_output.h"
#include "model/ertek.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// Deterministic rows "key,tag" with keys in [0, keys): many duplicates.
TupleTexts rows(int n, int keys, const char* tag, unsigned seed) {
  // Unsigned arithmetic wraps at a fixed width, so one seed gives the same keys on every run.
  // Callers pass different seeds for the two sides to get unrelated key orders.
  TupleTexts out;
  unsigned x = seed;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The low eight bits are shifted out because those of such a generator repeat after few steps.
    // The index in the tag makes each row distinct, as in "5,a17", so a lost, doubled or misplaced
    // row shows even among equal keys. `keys` must be above zero for the remainder.
    out.push_back(std::to_string((x >> 8) % static_cast<unsigned>(keys)) + "," + tag +
                  std::to_string(i));
  }
  return out;
}

// The natural join on field 0 of both sides by nested loops.
TupleTexts nestedJoin(const TupleTexts& left, const TupleTexts& right) {
  // The loop order, left outside and right inside, is the order the pipeline has to reproduce for
  // every number of threads.
  TupleTexts out;
  for (const std::string& l : left) {
    for (const std::string& r : right) {
      // Only field 1 of the right row is added, so right rows must have exactly the form
      // "key,tag": "5,a0" with "5,b3" gives "5,a0,b3".
      if (Ertek(l, 0) == Ertek(r, 0)) out.push_back(l + "," + std::string(Ertek(r, 1)));
    }
  }
  return out;
}

TupleTexts nestedProduct(const TupleTexts& left, const TupleTexts& right) {
  TupleTexts out;
  for (const std::string& l : left) {
    for (const std::string& r : right) out.push_back(l + "," + r);
  }
  return out;
}

// A(k, x), B(k, y) and C(z, w) over the given texts; A joined with B on k,
// and that join's product with C.
struct JoinThenProduct {
  // B is kept beside the two results because one test joins it a second time.
  Relation b;
  Relation ab;
  Relation abc;
};

JoinThenProduct joinThenProduct(const TupleTexts& a, const TupleTexts& b, const TupleTexts& c) {
  PreparedStages prepared;
  Relation ra = makeRelation("A", {{"k", "int"}, {"x", "t"}}, a);
  Relation rb = makeRelation("B", {{"k", "int"}, {"y", "t"}}, b);
  Relation rc = makeRelation("C", {{"z", "int"}, {"w", "t"}}, c);
  Relation ab = naturalJoinStep(ra, rb, markSharedAttrs(ra, rb), testPool(), prepared);
  Relation abc = productStep(ab, rc, testPool(), prepared);
  return {rb, ab, abc};
}

// One setting for a worker pool: how many threads it has, and the size in bytes of the morsels it
// cuts the input into.
struct PoolShape {
  int threads;
  size_t morselBytes;
};

// The shortest row, such as "0,a0", has four bytes, so morsels of 1 and 3 bytes are smaller than
// any row. The single-threaded shapes show whether a difference comes from the cutting or from the
// threads.
const PoolShape kShapes[] = {
    {1, WorkerPool::kMorselBytes}, {1, 1}, {2, 1}, {2, 3}, {3, 17}, {7, 1}, {7, 64},
    {2, WorkerPool::kMorselBytes}};

TEST(Pipeline, JoinsAndProductsGiveNestedLoopRowsOnEveryPoolShape) {
  PreparedStages prepared;
  const TupleTexts a = rows(300, 40, "a", 1);
  const TupleTexts b = rows(200, 40, "b", 2);
  const TupleTexts c = rows(50, 40, "c", 3);
  const auto [rb, ab, abc] = joinThenProduct(a, b, c);
  TupleTexts abWant = nestedJoin(a, b);
  TupleTexts abcWant = nestedProduct(abWant, c);
  // B again, now on k and y, takes the rows of the first join through a
  // second stage.
  Relation abb = naturalJoinStep(ab, rb, markSharedAttrs(ab, rb), testPool(), prepared);
  TupleTexts abbWant;
  for (const std::string& l : abWant) {
    for (const std::string& r : b) {
      if (Ertek(l, 0) == Ertek(r, 0) && Ertek(l, 2) == Ertek(r, 1)) abbWant.push_back(l);
    }
  }

  for (const PoolShape& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.threads) + " threads, morsels of " +
                 std::to_string(shape.morselBytes) + " bytes");
    WorkerPool pool(shape.threads, shape.morselBytes);
    EXPECT_EQ(collectTuples(ab.tuples, pool), abWant);
    EXPECT_EQ(collectTuples(abc.tuples, pool), abcWant);
    EXPECT_EQ(collectTuples(abb.tuples, pool), abbWant);
  }
}

TEST(Pipeline, StagesPreparedEarlierAreUsedAndAnUnpreparedOneIsAFault) {
  const TupleTexts a = rows(60, 7, "a", 6);
  const TupleTexts b = rows(40, 7, "b", 7);
  const TupleTexts c = rows(5, 7, "c", 8);
  const auto [rb, ab, abc] = joinThenProduct(a, b, c);
  for (const PoolShape& shape : kShapes) {
    WorkerPool pool(shape.threads, shape.morselBytes);
    PreparedStages prepared = prepareStages(ab.tuples, pool);
    EXPECT_TRUE(prepared.covers(ab.tuples));
    EXPECT_FALSE(prepared.covers(abc.tuples)) << "the product's stage is not prepared";
    std::string written;
    const RowSink sink = [&](std::string_view bytes) { written.append(bytes); };
    writeRows(ab.tuples, prepared, pool, sink);
    std::string want;
    for (const std::string& row : nestedJoin(a, b)) want += row + "\n";
    EXPECT_EQ(written, want) << shape.threads << " threads";
    written.clear();
    EXPECT_THROW(writeRows(abc.tuples, prepared, pool, sink), std::logic_error);
    EXPECT_EQ(written, "") << "nothing is written through an unprepared stage";
    // A stored segment first, whose rows need no stage: still nothing.
    TupleList storedFirst;
    storedFirst.append("0,first");
    storedFirst.appendList(abc.tuples);
    EXPECT_THROW(writeRows(storedFirst, prepared, pool, sink), std::logic_error);
    EXPECT_EQ(written, "") << "no part of a list is written before the fault is found";
    prepared.add(abc.tuples, pool);
    writeRows(abc.tuples, prepared, pool, sink);
    want.clear();
    for (const std::string& row : nestedProduct(nestedJoin(a, b), c)) want += row + "\n";
    EXPECT_EQ(written, want) << shape.threads << " threads";
  }
}

// Rows of a later stage find their key by its place in the whole row, as
// Ertek() finds it there, whatever width each text has: tuples with fewer
// or more values than attributes move the key's place within the row.
TEST(Pipeline, LaterStagesFindTheirKeyWhereverRaggedTuplesMoveIt) {
  PreparedStages prepared;
  const TupleTexts a = {"1,a", "2", "3,c,extra", "", "1,a,b,c,d,e,f,g,h,i,j", "2,,", "3,x"};
  // A value longer than a search goes without a checkpoint, in the middle
  // of B and at its end.
  const std::string longValue(5000, 'v');
  const TupleTexts b = {
      "1,p",           "2", "3," + longValue + ",more", "3,q,more", ",", "2,r", "1,extra,,",
      "2," + longValue};
  // C's appended values are apart in its tuples: each row's tail is made.
  // Its key is missing from some, and as long as B's in one.
  const TupleTexts c = {"7,p,t1",
                        "8,,t2",
                        ",q",
                        "9,r,t3",
                        "5,extra",
                        "6,a,t4",
                        "4,c,t5",
                        "2",
                        "3,," + longValue + ",t6",
                        "1," + longValue + ",t7",
                        "0"};
  const TupleTexts d = {"x,", "y", "7,8,9", ""};
  const TupleTexts e = {"8,E1", "9,E2", ",E3", "y,E4", "extra,E5", "5,E6"};
  Relation ra = makeRelation("A", {{"k", "int"}, {"x", "t"}}, a);
  Relation rb = makeRelation("B", {{"k", "int"}, {"y", "t"}}, b);
  Relation rc = makeRelation("C", {{"z", "int"}, {"y", "t"}, {"t", "t"}}, c);
  Relation rd = makeRelation("D", {{"p", "t"}, {"q", "t"}}, d);
  Relation re = makeRelation("E", {{"q", "t"}, {"w", "t"}}, e);
  Relation ab = naturalJoinStep(ra, rb, markSharedAttrs(ra, rb), testPool(), prepared);
  Relation abc = naturalJoinStep(ab, rc, markSharedAttrs(ab, rc), testPool(), prepared);
  Relation abcd = productStep(abc, rd, testPool(), prepared);
  Relation abcde = naturalJoinStep(abcd, re, markSharedAttrs(abcd, re), testPool(), prepared);
  // Nested loops over the rows as whole texts: k is field 0, y field 2,
  // q field 6.
  const auto join = [](const TupleTexts& left, const TupleTexts& right, int32_t at, int32_t key,
                       std::vector<int32_t> appended) {
    TupleTexts out;
    for (const std::string& l : left) {
      for (const std::string& r : right) {
        if (Ertek(l, at) != Ertek(r, key)) continue;
        std::string row = l;
        for (int32_t field : appended) row += "," + std::string(Ertek(r, field));
        out.push_back(row);
      }
    }
    return out;
  };
  const TupleTexts abWant = join(a, b, 0, 0, {1});
  const TupleTexts abcWant = join(abWant, c, 2, 1, {0, 2});
  const TupleTexts abcdeWant = join(nestedProduct(abcWant, d), e, 6, 0, {1});
  ASSERT_FALSE(abcdeWant.empty());
  for (const PoolShape& shape : kShapes) {
    WorkerPool pool(shape.threads, shape.morselBytes);
    EXPECT_EQ(collectTuples(abc.tuples, pool), abcWant) << shape.threads << " threads";
    EXPECT_EQ(collectTuples(abcde.tuples, pool), abcdeWant) << shape.threads << " threads";
  }
}

TEST(Pipeline, PreparedStagesForgetWhatNoTupleStillPassesThrough) {
  PreparedStages joining;
  Relation ra = makeRelation("A", {{"k", "int"}}, {"1", "2"});
  Relation rb = makeRelation("B", {{"k", "int"}}, {"2", "3"});
  Relation rc = makeRelation("C", {{"z", "int"}}, {"7"});
  Relation ab = naturalJoinStep(ra, rb, markSharedAttrs(ra, rb), testPool(), joining);
  Relation abc = productStep(ab, rc, testPool(), joining);
  PreparedStages prepared = prepareStages(abc.tuples, testPool());
  ASSERT_TRUE(prepared.covers(abc.tuples));
  prepared.keepOnly(ab.tuples);
  EXPECT_TRUE(prepared.covers(ab.tuples)) << "the join's stage is still passed through";
  EXPECT_FALSE(prepared.covers(abc.tuples)) << "the product's stage is forgotten";
  prepared.keepOnly(TupleList());
  EXPECT_FALSE(prepared.covers(ab.tuples));
}

TEST(Pipeline, StagesPreparedToStoreASegmentAreKeptForTheStepsAfter) {
  const Relation s = makeRelation("S", {{"k", "int"}}, {"1", "2"});
  Relation result = makeRelation("R", {{"k", "int"}}, {"2", "1", "3"});
  PreparedStages prepared;
  const auto joinS = [&] {
    result = naturalJoinStep(result, s, markSharedAttrs(result, s), testPool(), prepared);
  };
  for (size_t i = 0; i < kMaxStages; ++i) joinS();
  EXPECT_FALSE(prepared.covers(result.tuples)) << "nothing is made before a segment is full";
  const TupleList full = result.tuples;
  joinS();
  EXPECT_TRUE(prepared.covers(full)) << "the stages that storing the full segment took";
  EXPECT_EQ(collectTuples(result.tuples, testPool()), (std::vector<std::string>{"2", "1"}));
}

TEST(Pipeline, BlocksOfSeveralRunsJoinAsOne) {
  PreparedStages prepared;
  // Lines with blanks are copied, the others stay in the input: the block is
  // several runs, on both sides of the join.
  InputText in(
      "L(k int, v t)\n1,a\n2, b\n1,c\n3 ,d\n2,e\n\n"
      "R(k int, w t)\n2,x\n1, y\n2,z\n1,q\n");
  std::string token;
  std::vector<Relation> blocks;
  Relation work;
  readRelationBlocks(in, token, blocks, work);
  ASSERT_GE(blocks.size(), 2u);
  ASSERT_GT(blocks[0].tuples.segments().size(), 1u);
  Relation joined = naturalJoinStep(blocks[0], blocks[1], markSharedAttrs(blocks[0], blocks[1]),
                                    testPool(), prepared);
  const TupleTexts want = {"1,a,y", "1,a,q", "2,b,x", "2,b,z", "1,c,y", "1,c,q", "2,e,x", "2,e,z"};
  for (const PoolShape& shape : kShapes) {
    WorkerPool pool(shape.threads, shape.morselBytes);
    EXPECT_EQ(collectTuples(joined.tuples, pool), want) << shape.threads << " threads";
  }
}

TEST(Pipeline, RowsLargerThanWhatAThreadKeepsStillComeInOrder) {
  PreparedStages prepared;
  // One left row meets thousands of right rows: its morsel's rows outgrow
  // what a thread may keep, and must wait for their turn or go out at once.
  TupleTexts left = rows(40, 2, "l", 4);
  TupleTexts right = rows(3000, 2, "r", 5);
  Relation rl = makeRelation("L", {{"k", "int"}, {"x", "t"}}, left);
  Relation rr = makeRelation("R", {{"k", "int"}, {"y", "t"}}, right);
  Relation joined = naturalJoinStep(rl, rr, markSharedAttrs(rl, rr), testPool(), prepared);
  const TupleTexts want = nestedJoin(left, right);
  for (const PoolShape& shape : kShapes) {
    WorkerPool pool(shape.threads, shape.morselBytes);
    EXPECT_EQ(collectTuples(joined.tuples, pool), want) << shape.threads << " threads";
  }
}

TEST(OrderedOutput, MorselsFinishedOutOfOrderAreWrittenInOrder) {
  std::string written;
  RowSink sink = [&](std::string_view bytes) { written.append(bytes); };
  OrderedOutput out(sink, 8, 4);
  RowBuffer rows;
  rows.append("c1");
  out.spill(2, rows);  // not its turn, and small: kept
  EXPECT_EQ(rows.view(), "c1");
  rows.append("c2");
  out.finish(2, rows);
  EXPECT_EQ(written, "");
  rows.append("b");
  out.finish(1, rows);
  EXPECT_EQ(written, "");
  rows.append("a1");
  out.spill(0, rows);  // its turn: written at once
  EXPECT_EQ(written, "a1");
  EXPECT_EQ(rows.size(), 0u);
  rows.append("a2");
  out.finish(0, rows);
  EXPECT_EQ(written, "a1a2bc1c2");
}

}  // namespace
