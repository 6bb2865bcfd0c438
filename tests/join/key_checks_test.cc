// The rows that the warnings about a join's key read: the first row of a
// side, and the pairs that agree on all of a key's fields but one.

#include "join/key_checks.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/join_chain.h"
#include "model/ertek.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// The chain over `relations` in order, its rows prepared.
ChainResult chained(const std::vector<Relation>& relations) {
  std::vector<std::vector<const Relation*>> entries;
  for (const Relation& r : relations) entries.push_back({&r});
  ChainResult result = evaluateJoinChain(entries, testPool());
  prepareRows(result, testPool());
  return result;
}

TEST(FirstRow, OfARelationAndOfAJoin) {
  const Relation a = makeRelation("A", {{"k", "int"}}, {"1", "2", "3"});
  ChainResult plain = chained({a});
  EXPECT_EQ(firstRow(plain.relation.tuples, plain.prepared, testPool()), "1");

  // Only the last of 1,000 texts meets the right side: the texts are tried
  // in ever larger runs until one makes a row.
  TupleTexts left;
  for (int i = 0; i < 1000; ++i) left.push_back(std::to_string(i) + ",x");
  const Relation b = makeRelation("B", {{"k", "int"}, {"b", "int"}}, {"999,y", "999,z"});
  ChainResult joined = chained({makeRelation("L", {{"k", "int"}, {"a", "int"}}, left), b,
                                makeRelation("C", {{"c", "int"}}, {"c1"})});
  ASSERT_EQ(joined.steps.size(), 2u);
  ASSERT_TRUE(joined.steps[1].sides == std::nullopt) << "a product has no key";
  const TupleList& afterJoin = joined.relation.tuples;
  EXPECT_EQ(firstRow(afterJoin, joined.prepared, testPool()), "999,x,y,c1");
  EXPECT_EQ(firstRow(afterJoin, joined.prepared, testPool(), 999), std::nullopt)
      << "no row among the first 999 texts";
  EXPECT_EQ(firstRow(afterJoin, joined.prepared, testPool(), 1000), "999,x,y,c1");

  // Rows of stages that were never prepared are not made.
  const PreparedStages none;
  EXPECT_EQ(firstRow(afterJoin, none, testPool()), std::nullopt);
  EXPECT_EQ(firstRow(plain.relation.tuples, none, testPool()), "1");
}

// The same counts, pair by pair.
std::vector<uint64_t> countedByHand(const std::vector<std::string>& left,
                                    const std::vector<std::string>& right,
                                    const std::vector<int32_t>& leftKey,
                                    const std::vector<int32_t>& rightKey) {
  std::vector<uint64_t> pairs(leftKey.size(), 0);
  for (size_t k = 0; k < leftKey.size(); ++k) {
    for (const std::string& l : left) {
      for (const std::string& r : right) {
        bool agree = true;
        for (size_t j = 0; j < leftKey.size(); ++j) {
          if (j != k && Ertek(l, leftKey[j]) != Ertek(r, rightKey[j])) agree = false;
        }
        pairs[k] += agree ? 1 : 0;
      }
    }
  }
  return pairs;
}

TEST(PairsWithoutEachKeyField, AgainstEveryPair) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // A(x, p, q) and B(p, y, q), joined on p and q, after a product with C so
    // that the left side is made through a stage; values from a few.
    auto value = [&] { return std::to_string(random() % 4); };
    TupleTexts a;
    TupleTexts b;
    for (unsigned i = 0; i < random() % 30; ++i)
      a.push_back(value() + "," + value() + "," + value());
    for (unsigned i = 0; i < random() % 30; ++i)
      b.push_back(value() + "," + value() + "," + value());
    ChainResult result =
        chained({makeRelation("A", {{"x", "int"}, {"p", "int"}, {"q", "int"}}, a),
                 makeRelation("C", {{"c", "int"}}, {"c1", "c2"}),
                 makeRelation("B", {{"p", "int"}, {"y", "int"}, {"q", "int"}}, b)});
    ASSERT_EQ(result.steps.size(), 2u);
    const JoinStep& step = result.steps[1];
    ASSERT_TRUE(step.sides.has_value());
    EXPECT_EQ(step.sides->leftKey, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(step.sides->rightKey, (std::vector<int32_t>{0, 2}));
    std::vector<std::string> left;
    for (const std::string& t : a) {
      for (const char* c : {"c1", "c2"}) left.push_back(t + "," + c);
    }
    const std::vector<std::string> right(b.begin(), b.end());
    if (b.size() == 0) {
      // The join drops the product's stage with its rows: none to make.
      EXPECT_EQ(pairsWithoutEachKeyField(step.sides->left, step.sides->right, step.sides->leftKey,
                                         step.sides->rightKey, result.prepared, testPool()),
                std::nullopt);
      continue;
    }
    EXPECT_EQ(pairsWithoutEachKeyField(step.sides->left, step.sides->right, step.sides->leftKey,
                                       step.sides->rightKey, result.prepared, testPool()),
              countedByHand(left, right, step.sides->leftKey, step.sides->rightKey));
  }
}

// A key of many names, in an order of its own on each side, some texts cut
// short: each count is that of the pairs by hand.
TEST(PairsWithoutEachKeyField, ManyKeyFieldsInShuffledPlaces) {
  std::mt19937 random(6);
  constexpr int kShared = 24;
  std::vector<std::string> aNames;
  std::vector<std::string> bNames;
  for (int i = 0; i < kShared; ++i) aNames.push_back("s" + std::to_string(i));
  bNames = aNames;
  aNames.push_back("x");
  bNames.push_back("y");
  std::shuffle(aNames.begin(), aNames.end(), random);
  std::shuffle(bNames.begin(), bNames.end(), random);
  // Values that B's texts mostly copy from A's, name by name, so that many
  // pairs agree on all fields but one.
  TupleTexts a;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    const size_t keep = random() % 5 == 0 ? random() % aNames.size() : aNames.size();
    for (size_t f = 0; f < keep; ++f) text += (f ? "," : "") + std::to_string(random() % 2);
    a.push_back(text);
  }
  TupleTexts b;
  for (int i = 0; i < 40; ++i) {
    const std::string& from = a[random() % a.size()];
    std::string text;
    const size_t keep = random() % 5 == 0 ? random() % bNames.size() : bNames.size();
    for (size_t f = 0; f < keep; ++f) {
      const auto there = std::find(aNames.begin(), aNames.end(), bNames[f]) - aNames.begin();
      std::string value(Ertek(from, static_cast<int32_t>(there)));
      if (bNames[f] == "y" || random() % 12 == 0) value = std::to_string(random() % 2);
      text += (f ? "," : "") + value;
    }
    b.push_back(text);
  }
  AttrList aAttrs;
  AttrList bAttrs;
  for (const std::string& n : aNames) aAttrs.emplace_back(n, "int");
  for (const std::string& n : bNames) bAttrs.emplace_back(n, "int");
  ChainResult result = chained({makeRelation("A", aAttrs, a), makeRelation("B", bAttrs, b)});
  ASSERT_EQ(result.steps.size(), 1u);
  const JoinStep& step = result.steps[0];
  ASSERT_TRUE(step.sides.has_value());
  ASSERT_EQ(step.sides->leftKey.size(), static_cast<size_t>(kShared));
  const std::vector<uint64_t> want = countedByHand(std::vector<std::string>(a.begin(), a.end()),
                                                   std::vector<std::string>(b.begin(), b.end()),
                                                   step.sides->leftKey, step.sides->rightKey);
  EXPECT_GT(*std::max_element(want.begin(), want.end()), 0u);
  EXPECT_EQ(pairsWithoutEachKeyField(step.sides->left, step.sides->right, step.sides->leftKey,
                                     step.sides->rightKey, result.prepared, testPool()),
            want);
}

}  // namespace
