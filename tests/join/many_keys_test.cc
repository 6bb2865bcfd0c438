// Joins on keys of many fields whose places differ on each side and follow
// no order, against nested loops over the whole texts: tuples with fewer
// values than attributes among them, rows whose key lies in several of the
// pieces that the stages before appended, on every pool shape.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/join_steps.h"
#include "join/pipeline.h"
#include "model/ertek.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

using Names = std::vector<std::string>;

Names named(const char* prefix, int n) {
  Names names;
  for (int i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

Names shuffled(Names names, std::mt19937& random) {
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

Names operator+(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int32_t placeOf(const Names& attrs, const std::string& name) {
  return static_cast<int32_t>(std::find(attrs.begin(), attrs.end(), name) - attrs.begin());
}

Relation relationOf(const char* name, const Names& attrs, const TupleTexts& tuples) {
  AttrList list;
  for (const std::string& a : attrs) list.emplace_back(a, "t");
  return makeRelation(name, list, tuples);
}

// A text of `fields` joined by ",", cut after its first `keep` fields.
std::string textOf(const std::vector<std::string>& fields, size_t keep) {
  std::string text;
  for (size_t f = 0; f < fields.size() && f < keep; ++f) text += (f ? "," : "") + fields[f];
  return text;
}

// The tuples of a side with attributes `attrs`: some copy the values that
// a row of `from` (with attributes `fromAttrs`) has under the same names,
// the others take values from a few; about one in six is cut short, so
// that it lacks its last values.
TupleTexts tuplesOf(const Names& attrs, const TupleTexts& from, const Names& fromAttrs, int count,
                    std::mt19937& random) {
  TupleTexts texts;
  for (int i = 0; i < count; ++i) {
    const bool copy = !from.empty() && random() % 3 != 0;
    const std::string& source = from.empty() ? std::string() : from[random() % from.size()];
    std::vector<std::string> fields;
    for (const std::string& a : attrs) {
      const int32_t there = placeOf(fromAttrs, a);
      if (copy && there < static_cast<int32_t>(fromAttrs.size()) && random() % 100 != 0) {
        fields.emplace_back(Ertek(source, there));
      } else {
        fields.push_back(std::to_string(random() % 2));
      }
    }
    const size_t keep = random() % 6 == 0 ? random() % fields.size() : fields.size();
    texts.push_back(textOf(fields, keep));
  }
  return texts;
}

// The natural join of rows with attributes `left` and texts with
// attributes `right` by nested loops, each value found by Ertek() in the
// whole text.
TupleTexts nestedJoin(const TupleTexts& rows, const Names& left, const TupleTexts& texts,
                      const Names& right) {
  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  std::vector<int32_t> appended;
  for (size_t h = 0; h < right.size(); ++h) {
    const int32_t p = placeOf(left, right[h]);
    if (p == static_cast<int32_t>(left.size())) {
      appended.push_back(static_cast<int32_t>(h));
    } else {
      leftKey.push_back(p);
      rightKey.push_back(static_cast<int32_t>(h));
    }
  }
  TupleTexts out;
  for (const std::string& l : rows) {
    for (const std::string& r : texts) {
      bool agree = true;
      for (size_t k = 0; k < leftKey.size() && agree; ++k) {
        agree = Ertek(l, leftKey[k]) == Ertek(r, rightKey[k]);
      }
      if (!agree) continue;
      std::string row = l;
      for (int32_t h : appended) row += "," + std::string(Ertek(r, h));
      out.push_back(row);
    }
  }
  return out;
}

Names appendedTo(const Names& left, const Names& right) {
  Names out = left;
  for (const std::string& name : right) {
    if (placeOf(left, name) == static_cast<int32_t>(left.size())) out.push_back(name);
  }
  return out;
}

struct PoolShape {
  int threads;
  size_t morselBytes;
};

const PoolShape kShapes[] = {
    {1, WorkerPool::kMorselBytes}, {1, 1}, {2, 1}, {3, 17}, {7, 1}, {7, 64},
    {2, WorkerPool::kMorselBytes}};

TEST(ManyKeys, JoinsOnManySharedNamesInShuffledPlacesGiveNestedLoopRows) {
  std::mt19937 random(21);
  const Names shared = named("s", 48);
  // A's and B's shared names each in an order of their own, among names of
  // their own; C's key lies in A's fields and in those that B appended,
  // D's in all three pieces of a row.
  const Names a = shuffled(shared + named("u", 12), random);
  const Names b = shuffled(shared + named("v", 8), random);
  const Names c = shuffled({"s5", "v1", "s33", "v6", "s17", "v4", "w0", "w1", "s0"}, random);
  const Names d = shuffled({"w1", "s1", "z0", "v2", "w0", "s40"}, random);
  const TupleTexts aTexts = tuplesOf(a, {}, {}, 90, random);
  const TupleTexts bTexts = tuplesOf(b, aTexts, a, 120, random);
  const Names ab = appendedTo(a, b);
  const TupleTexts abWant = nestedJoin(aTexts, a, bTexts, b);
  const TupleTexts cTexts = tuplesOf(c, abWant, ab, 60, random);
  const Names abc = appendedTo(ab, c);
  const TupleTexts abcWant = nestedJoin(abWant, ab, cTexts, c);
  const TupleTexts dTexts = tuplesOf(d, abcWant, abc, 60, random);
  const TupleTexts abcdWant = nestedJoin(abcWant, abc, dTexts, d);
  // Enough rows, some of them of texts cut short, for the table to say
  // something.
  TupleTexts aCut;
  for (const std::string& t : aTexts) {
    if (Ertek(t, static_cast<int32_t>(a.size() - 1)).empty()) aCut.push_back(t);
  }
  EXPECT_GE(nestedJoin(aCut, a, bTexts, b).size(), 3u);
  EXPECT_GE(abWant.size(), 40u);
  EXPECT_GE(abcWant.size(), 20u);
  EXPECT_GE(abcdWant.size(), 10u);

  PreparedStages prepared;
  const Relation ra = relationOf("A", a, aTexts);
  const Relation rb = relationOf("B", b, bTexts);
  const Relation rc = relationOf("C", c, cTexts);
  const Relation rd = relationOf("D", d, dTexts);
  const Relation rab = naturalJoinStep(ra, rb, markSharedAttrs(ra, rb), testPool(), prepared);
  const Relation rabc = naturalJoinStep(rab, rc, markSharedAttrs(rab, rc), testPool(), prepared);
  const Relation rabcd = naturalJoinStep(rabc, rd, markSharedAttrs(rabc, rd), testPool(), prepared);
  for (const PoolShape& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.threads) + " threads, morsels of " +
                 std::to_string(shape.morselBytes) + " bytes");
    WorkerPool pool(shape.threads, shape.morselBytes);
    EXPECT_EQ(collectTuples(rab.tuples, pool), abWant);
    EXPECT_EQ(collectTuples(rabc.tuples, pool), abcWant);
    EXPECT_EQ(collectTuples(rabcd.tuples, pool), abcdWant);
  }
}

}  // namespace
