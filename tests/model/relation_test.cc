/*
 * Checks that a Relation behaves as a value: a copy keeps its own name, attributes and tuples when
 * its source is appended to, cleared or destroyed, and the source is untouched by changes to the
 * copy. The same is asked of a join step's result and of relations read from text. Comparing
 * dump's text covers name, attributes and tuples at once.
 */
#include "model/relation.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/input_text.h"
#include "input/relation_reader.h"
#include "join/join_steps.h"
#include "support/dump.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

Relation make(const std::string& name, const AttrList& attrs, const TupleTexts& tuples) {
  return makeRelation(name, attrs, tuples);
}

Relation sample() { return make("R", {{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"}); }

TEST(Relation, CopyIsIndependentBothWays) {
  Relation source = sample();
  Relation copy(source);
  EXPECT_EQ(dump(copy), "R(id:int,color:char(5))[1,red|2,blue]");

  copy.name = "S";
  copy.attrs[1].type = "text";
  copy.attrs.push_back(copy.attrs[0]);
  copy.tuples.append("3,green");
  EXPECT_EQ(dump(source), "R(id:int,color:char(5))[1,red|2,blue]");

  // Now the source changes after the copy was made, so anything still shared in this direction
  // would show in the copy.
  source.tuples.append("4,gray");
  source.attrs.pop_back();
  EXPECT_EQ(dump(copy), "S(id:int,color:text,id:int)[1,red|2,blue|3,green]");
  EXPECT_EQ(dump(source), "R(id:int)[1,red|2,blue|4,gray]");
}

TEST(Relation, AssignedCopyIsIndependent) {
  Relation source = sample();
  Relation target;
  target = source;
  target.tuples.append("9,x");
  source.tuples.append("8,y");
  EXPECT_EQ(dump(target), "R(id:int,color:char(5))[1,red|2,blue|9,x]");
  EXPECT_EQ(dump(source), "R(id:int,color:char(5))[1,red|2,blue|8,y]");
}

TEST(Relation, ClearEmptiesEverything) {
  Relation r = sample();
  r.Clear();
  EXPECT_EQ(dump(r), "()[]");
  EXPECT_TRUE(r.attrs.empty());
  // Clearing an empty relation changes nothing, and it still takes new tuples afterwards.
  r.Clear();
  EXPECT_EQ(dump(r), "()[]");
  r.tuples.append("5,x");
  EXPECT_EQ(dump(r), "()[5,x]");
}

TEST(Relation, ClearOfACopyLeavesTheSource) {
  Relation source = sample();
  Relation copy = source;
  copy.Clear();
  EXPECT_EQ(dump(source), "R(id:int,color:char(5))[1,red|2,blue]");
}

TEST(Relation, JoinResultsAreValuesToo) {
  // A relation made by a join step is copied, cleared and appended to like
  // any other, without touching the relations it was made from.
  Relation result = sample();
  Relation block = make("B", {{"size", "int"}}, {"10", "20"});
  PreparedStages prepared;
  // Two tuples by two give four, those of result in the outer order; the product has no name, so
  // its dump starts at the bracket.
  Relation product = productStep(result, block, testPool(), prepared);
  Relation copy = product;
  product.Clear();
  block.Clear();
  // Appended after the product was made, so 3,red must not turn up in the copy.
  result.tuples.append("3,red");
  copy.tuples.append("x");
  EXPECT_EQ(dump(copy), "(id:int,color:char(5),size:int)[1,red,10|1,red,20|2,blue,10|2,blue,20|x]");
  EXPECT_EQ(dump(result), "R(id:int,color:char(5))[1,red|2,blue|3,red]");
}

TEST(Relation, OutlivesTheInputItWasReadFrom) {
  std::vector<Relation> relations;
  {
    // The input is destroyed at the end of this block, while relations lives on outside it.
    auto in = std::make_unique<InputText>("R(a int, b int)\n1,2\n 3,4\n");
    std::string token;
    Relation work;
    readRelationBlocks(*in, token, relations, work);
  }
  ASSERT_EQ(relations.size(), 1u);
  Relation copy = relations[0];
  // With the input and the relation copied from both gone, the copy has to hold its tuples by
  // itself.
  relations.clear();
  EXPECT_EQ(dump(copy), "R(a:int,b:int)[1,2|3,4]");
}

}  // namespace
