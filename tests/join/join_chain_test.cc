// The chain over the query's relations: which blocks each query entry takes,
// the trace lines, and the result it returns.

#include "join/join_chain.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/dump.h"
#include "support/make_relation.h"
#include "support/test_pool.h"

namespace {

// Runs evaluateJoinChain over small hand-built relations and compares the returned relation, as
// text without its name, and the console trace with exact expected strings. The query list picks
// blocks by name, and the relation list sets the order in which blocks of one name are taken, so
// the tests vary both. Two tests loop over ChainCase tables, one checks the counters kept per
// step, and the last two build forty relations in a loop together with the text they expect.
std::string body(const Relation& r) { return dumpWithoutName(r); }

struct ChainCase {
  const char* what;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  // Written as (name:type,...)[tuple|tuple], so the order of attributes and of tuples is checked
  // as well.
  const char* result;
  // One line per pair of a left attribute and a block attribute, left outer: two attributes
  // against a block with one give two lines.
  const char* console;
};

TEST(EvaluateJoinChain, Table) {
  const Relation r1 = rel("R1", {{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"});
  const Relation r2 = rel("R2", {{"size", "int"}}, {"10", "20"});
  const Relation a = rel("A", {{"k", "int"}, {"a", "int"}}, {"1,5", "2,6"});
  // When several blocks bear an entry's name, a product leaves the left side in place for the next
  // block, while a join replaces it and discards tuples of earlier products. With A(k,a), then
  // B(x) and B(y), the second product pairs k and a with y, not x, and the header ends in y
  // although the x1 tuples remain. With B(x), then B(k,b), the join drops x and leaves 1,5,10.
  const ChainCase cases[] = {
      {"product of two relations",
       {"R1", "R2"},
       {r1, r2},
       "(id:int,color:char(5),size:int)[1,red,10|1,red,20|2,blue,10|2,blue,20]",
       "id int size int\ncolor char(5) size int\n"},
      {"natural join",
       {"R1", "R3"},
       {rel("R1", {{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue", "3,red"}),
        rel("R3", {{"size", "int"}, {"color", "char(5)"}}, {"10,red", "20,green", "30,red"})},
       "(id:int,color:char(5),size:int)[1,red,10|1,red,30|3,red,10|3,red,30]",
       "id int size int\nid int color char(5)\ncolor char(5) size int\n"
       "color char(5) color char(5)\n"},
      {"one name: a copy of its block, no trace", {"R2"}, {r1, r2}, "(size:int)[10|20]", ""},
      {"two blocks bearing the first name: the earlier one",
       {"R"},
       {rel("R", {{"a", "int"}}, {"11"}), rel("R", {{"b", "int"}}, {"22"})},
       "(a:int)[11]",
       ""},
      {"a step takes every block of its name: product, product",
       {"A", "B"},
       {a, rel("B", {{"x", "int"}}, {"x1"}), rel("B", {{"y", "int"}}, {"y1", "y2"})},
       "(k:int,a:int,y:int)[1,5,x1|2,6,x1|1,5,y1|1,5,y2|2,6,y1|2,6,y2]",
       "k int x int\na int x int\nk int y int\na int y int\n"},
      {"join, then a join starting from the joined relation",
       {"A", "B"},
       {a, rel("B", {{"k", "int"}, {"b", "int"}}, {"1,10", "2,20"}),
        rel("B", {{"a", "int"}, {"c", "int"}}, {"5,c5", "6,c6", "5,c7"})},
       "(k:int,a:int,b:int,c:int)[1,5,10,c5|1,5,10,c7|2,6,20,c6]",
       "k int k int\nk int b int\na int k int\na int b int\n"
       "k int a int\nk int c int\na int a int\na int c int\nb int a int\nb int c int\n"},
      {"product, then a join that drops the product",
       {"A", "B"},
       {a, rel("B", {{"x", "int"}}, {"x1"}), rel("B", {{"k", "int"}, {"b", "int"}}, {"1,10"})},
       "(k:int,a:int,b:int)[1,5,10]",
       "k int x int\na int x int\nk int k int\nk int b int\na int k int\na int b int\n"},
      {"join, then a product appended after the joined tuples",
       {"A", "B"},
       {a, rel("B", {{"k", "int"}, {"b", "int"}}, {"1,10", "2,20"}),
        rel("B", {{"x", "int"}}, {"x1", "x2"})},
       "(k:int,a:int,b:int,x:int)[1,5,10|2,6,20|1,5,10,x1|1,5,10,x2|2,6,20,x1|2,6,20,x2]",
       "k int k int\nk int b int\na int k int\na int b int\nk int x int\na int x int\n"
       "b int x int\n"},
      {"blocks of a step's name are searched from the first block",
       {"B", "A"},
       {a, rel("B", {{"k", "int"}, {"b", "int"}}, {"2,20", "1,10", "1,11"})},
       "(k:int,b:int,a:int)[2,20,6|1,10,5|1,11,5]",
       "k int k int\nk int a int\nb int k int\nb int a int\n"},
      {"blocks in another order than the query",
       {"R1", "R2", "R3"},
       {rel("R1", {{"a", "int"}}, {"a1", "a2"}), rel("R3", {{"c", "int"}}, {"c1"}),
        rel("R2", {{"b", "int"}}, {"b1"})},
       "(a:int,b:int,c:int)[a1,b1,c1|a2,b1,c1]",
       "a int b int\na int c int\nb int c int\n"},
      {"a name twice in the query joins the block with itself",
       {"A", "A"},
       {a},
       "(k:int,a:int)[1,5|2,6]",
       "k int k int\nk int a int\na int k int\na int a int\n"},
      {"a later name with no block: attributes stay, tuples go",
       {"R1", "Z", "R2"},
       {r1, r2},
       "(id:int,color:char(5),size:int)[]",
       "id int size int\ncolor char(5) size int\n"},
      {"the first name with no block: the rest has no tuples",
       {"Z", "R2", "R1"},
       {r1, r2},
       "(size:int,id:int,color:char(5))[]",
       "size int id int\nsize int color char(5)\n"},
      {"names compare exactly", {"r1"}, {r1}, "()[]", ""},
      {"every name missing", {"Z", "Y", "Z"}, {r1}, "()[]", ""},
      {"empty relations", {"A", "B"}, {}, "()[]", ""},
      {"empty query and relations", {}, {}, "()[]", ""},
      {"an empty entry names the block with the empty name",
       {"R2", ""},
       {r1, r2, Relation()},
       "(size:int)[]",
       ""},
      {"an empty entry and no such block", {""}, {r1}, "()[]", ""},
      {"the same name with a blank is another name",
       {"R1", "R2 "},
       {r1, r2},
       "(id:int,color:char(5))[]",
       ""},
  };
  for (const ChainCase& c : cases) {
    // Names the row in a failure message, since a failed EXPECT lets the loop go on to the next
    // row.
    SCOPED_TRACE(c.what);
    // The chain gets a copy, so the row keeps the original to compare with after the call.
    std::vector<Relation> relations = c.relations;
    std::ostringstream console;
    const Relation result = evaluateJoinChain(c.queryList, relations, testPool(), console).relation;
    EXPECT_EQ(body(result), c.result);
    EXPECT_EQ(console.str(), c.console);
    EXPECT_EQ(dump(relations), dump(c.relations)) << "blocks are only read";
  }
}

// Which blocks an entry takes: those whose name is the entry's byte for
// byte, in file order, wherever they stand among blocks of other names.
TEST(EvaluateJoinChain, BlocksOfAName) {
  const Relation a = rel("A", {{"k", "int"}}, {"1", "2"});
  // In the first row B(x) makes a product, B(k,y) then joins on k and replaces it with 1,y1|2,y2,
  // and B(v) appends 1,y1,v1|2,y2,v1; C and D leave no trace line. In the last row Z empties the
  // tuples but k stays, so the final A still writes its line.
  const ChainCase cases[] = {
      {"three blocks of one name among others, in file order",
       {"A", "B"},
       {rel("B", {{"x", "int"}}, {"x1"}), a, rel("C", {{"z", "int"}}, {"z1"}),
        rel("B", {{"k", "int"}, {"y", "int"}}, {"2,y2", "1,y1"}), rel("D", {{"w", "int"}}, {"w1"}),
        rel("B", {{"v", "int"}}, {"v1"})},
       "(k:int,y:int,v:int)[1,y1|2,y2|1,y1,v1|2,y2,v1]",
       "k int x int\nk int k int\nk int y int\nk int v int\ny int v int\n"},
      {"names that differ in case, length or a blank are other names",
       {"A", "b"},
       {a, rel("B", {{"x", "int"}}, {"x1"}), rel("bb", {{"x", "int"}}, {"x2"}),
        rel("b", {{"y", "int"}}, {"y1"}), rel(" b", {{"x", "int"}}, {"x3"}),
        rel("", {{"x", "int"}}, {"x4"}), rel("b\r", {{"x", "int"}}, {"x5"})},
       "(k:int,y:int)[1,y1|2,y1]",
       "k int y int\n"},
      {"the first entry takes the first block of its exact name",
       {"r"},
       {rel("R", {{"a", "int"}}, {"1"}), rel("r2", {{"a", "int"}}, {"2"}),
        rel("r", {{"a", "int"}}, {"3"}), rel("r", {{"a", "int"}}, {"4"})},
       "(a:int)[3]",
       ""},
      {"empty entries take the blocks with the empty name",
       {"", "A", ""},
       {rel("", {{"e", "int"}}, {"e1"}), a, rel("A2", {{"f", "int"}}, {"f0"}),
        rel("", {{"f", "int"}}, {"f1"})},
       "(e:int,k:int,f:int)[e1,1|e1,2|e1,1,f1|e1,2,f1]",
       "e int k int\ne int e int\nk int e int\ne int f int\nk int f int\n"},
      {"one block named by several entries, and an entry with no block between",
       {"A", "A", "Z", "A"},
       {a, rel("Y", {{"k", "int"}}, {"1"})},
       "(k:int)[]",
       "k int k int\nk int k int\n"},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream console;
    const ChainResult chain = evaluateJoinChain(c.queryList, c.relations, testPool(), console);
    EXPECT_EQ(body(chain.relation), c.result);
    EXPECT_EQ(console.str(), c.console);
  }
}

// The steps count each entry's blocks, as the stats and warnings show them.
TEST(EvaluateJoinChain, StepsCountTheBlocksOfTheirName) {
  // Entry B finds x with 2 tuples, k with 3 and y with none: one join, two products, 5 right
  // tuples. The lower-case b also has k, so taking it by mistake would give 2 joins and 6 tuples.
  const std::vector<Relation> relations = {
      rel("B", {{"x", "int"}}, {"x1", "x2"}), rel("A", {{"k", "int"}}, {"1"}),
      rel("b", {{"k", "int"}}, {"1"}),        rel("B", {{"k", "int"}}, {"1", "2", "3"}),
      rel("B", {{"y", "int"}}, {}),
  };
  std::ostringstream console;
  const ChainResult chain = evaluateJoinChain({"A", "B", "Q"}, relations, testPool(), console);
  // Three entries give two steps, because the first entry supplies the starting relation. The
  // assert ends the test before an index could run past the end.
  ASSERT_EQ(chain.steps.size(), 2U);
  // The position in the query list, counted from 0, so the first step carries 1.
  EXPECT_EQ(chain.steps[0].entry, 1U);
  EXPECT_EQ(chain.steps[0].joins, 1U);
  // The block with y counts as a product although it has no tuples.
  EXPECT_EQ(chain.steps[0].products, 2U);
  EXPECT_EQ(chain.steps[0].rightTuples, 5U);
  EXPECT_EQ(chain.steps[0].shared, std::vector<std::string>{"k"});
  // Q names no block, yet its step is present with zero counts.
  EXPECT_EQ(chain.steps[1].joins + chain.steps[1].products, 0U);
  EXPECT_EQ(chain.steps[1].rightTuples, 0U);
}

TEST(EvaluateJoinChain, LongChainOfJoins) {
  // Forty steps, each joining on k and adding one column.
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  // The expected text grows along with the input: after the loop row1 is 1,u0,...,u39 and row2 is
  // 2,v0,...,v39, under a header of k and a0 to a39.
  std::string header = "(k:int";
  std::string row1 = "1";
  std::string row2 = "2";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    Relation r = rel(("R" + n).c_str(), {{"k", "int"}}, {});
    attr extra;
    extra.name = "a" + n;
    extra.type = "int";
    r.attrs.push_back(extra);
    // Key 2 stands before key 1 in the blocks, so the expected order, 1 then 2, has to come from
    // the left side. Key 3 finds no partner there and must drop out.
    r.tuples.append("2,v" + n);
    r.tuples.append("3,x");
    r.tuples.append("1,u" + n);
    relations.push_back(r);
    queryList.push_back("R" + n);
    header += ",a" + n + ":int";
    row1 += ",u" + n;
    row2 += ",v" + n;
  }
  // R0 starts the chain, so its tuples set the order of the result. Left as built, it would put
  // key 2 first and bring in key 3, which would match 3,x at each step and add a third row.
  relations[0].tuples.clear();
  relations[0].tuples.append("1,u0");
  relations[0].tuples.append("2,v0");
  std::ostringstream console;
  const Relation result = evaluateJoinChain(queryList, relations, testPool(), console).relation;
  EXPECT_EQ(body(result), header + ")[" + row1 + "|" + row2 + "]");
}

// Each relation has an attribute name of its own, so no step finds a shared one, and a single
// tuple, so the product stays at one tuple; with two tuples each, the result would have 2^40.
TEST(EvaluateJoinChain, LongChainOfProducts) {
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  std::string header = "(";
  std::string row;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    Relation r;
    r.name = "P" + n;
    attr a;
    a.name = "c" + n;
    a.type = "t";
    r.attrs.push_back(a);
    r.tuples.append("v" + n);
    relations.push_back(r);
    queryList.push_back(r.name);
    header += (i ? ",c" : "c") + n + ":t";
    row += (i ? ",v" : "v") + n;
  }
  std::ostringstream console;
  const Relation result = evaluateJoinChain(queryList, relations, testPool(), console).relation;
  EXPECT_EQ(body(result), header + ")[" + row + "]");
}

}  // namespace
