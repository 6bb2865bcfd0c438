// The three steps of one chain step, each on its own: the shared-name test
// with its trace lines and plan, the product and the natural join.

#include "join/join_steps.h"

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

// Checks the functions behind one chain step on small relations, apart from the chain itself.
// markSharedAttrs compares the attributes of a result and a block and returns a plan,
// writePairTrace writes the pairs, and either productStep or naturalJoinStep makes a new relation
// from the two. The join needs a plan made from the same pair, so its tests call markSharedAttrs
// first. Results are compared as text, and the inputs are dumped again after a call to see that
// they kept their value.
std::string body(const Relation& r) { return dumpWithoutName(r); }

// Per block attribute, 1 where the plan appends its field, else 0.
std::string marks(const JoinPlan& plan, const Relation& block) {
  std::string out(block.attrs.size(), '0');
  // at() throws on a position outside the block instead of writing past the text. The marks show
  // which fields are appended, not in what order.
  for (int32_t h : plan.appended) out.at(static_cast<size_t>(h)) = '1';
  return out;
}

// writePairTrace takes just the two relations, so the trace is checked independently of the plan.
std::string traceOf(const Relation& result, const Relation& block) {
  std::ostringstream out;
  writePairTrace(result, block, out);
  return out.str();
}

struct MarkCase {
  const char* what;
  Relation result;
  Relation block;
  const char* trace;
  bool shared;
  // One character per block attribute: a block with k, x, k against a result with k gives 010.
  const char* marks;
};

TEST(MarkSharedAttrs, TraceLinesAndMarks) {
  // Names are compared exactly, case included, and types play no part, so id int and id char(5)
  // are shared. In the last row a, b, c meets b, d, a: nine trace lines, and d alone is appended,
  // giving 010. With empty types the separating blanks remain, so a line has two blanks between
  // the names and one at its end.
  const MarkCase cases[] = {
      {"no shared name", rel({{"id", "int"}, {"color", "char(5)"}}, {}), rel({{"size", "int"}}, {}),
       "id int size int\n"
       "color char(5) size int\n",
       false, "1"},
      {"one shared name; every pair is written, also after it",
       rel({{"id", "int"}, {"color", "char(5)"}}, {}),
       rel({{"size", "int"}, {"color", "char(5)"}}, {}),
       "id int size int\n"
       "id int color char(5)\n"
       "color char(5) size int\n"
       "color char(5) color char(5)\n",
       true, "10"},
      {"shared in the first pair", rel({{"k", "int"}, {"a", "int"}}, {}),
       rel({{"k", "int"}, {"b", "int"}}, {}),
       "k int k int\n"
       "k int b int\n"
       "a int k int\n"
       "a int b int\n",
       true, "01"},
      {"result without attributes: no line, product", rel({}, {}),
       rel({{"a", "int"}, {"b", "int"}}, {}), "", false, "11"},
      {"block without attributes: no line", rel({{"a", "int"}}, {}), rel({}, {}), "", false, ""},
      {"case counts", rel({{"Id", "int"}}, {}), rel({{"id", "int"}}, {}), "Id int id int\n", false,
       "1"},
      {"types do not count", rel({{"id", "int"}}, {}), rel({{"id", "char(5)"}}, {}),
       "id int id char(5)\n", true, "0"},
      {"equal types, other names", rel({{"a", "int"}}, {}), rel({{"b", "int"}}, {}),
       "a int b int\n", false, "1"},
      {"a name twice in the block: both marked", rel({{"k", "int"}}, {}),
       rel({{"k", "int"}, {"x", "t"}, {"k", "t2"}}, {}), "k int k int\nk int x t\nk int k t2\n",
       true, "010"},
      {"a name twice in the result", rel({{"k", "int"}, {"k", "t"}}, {}),
       rel({{"k", "int"}, {"y", "int"}}, {}), "k int k int\nk int y int\nk t k int\nk t y int\n",
       true, "01"},
      {"empty types keep their blank", rel({{"a", ""}}, {}), rel({{"a", ""}, {"b", ""}}, {}),
       "a  a \na  b \n", true, "01"},
      {"two shared names", rel({{"a", "int"}, {"b", "int"}, {"c", "t"}}, {}),
       rel({{"b", "int"}, {"d", "t"}, {"a", "int"}}, {}),
       "a int b int\na int d t\na int a int\n"
       "b int b int\nb int d t\nb int a int\n"
       "c t b int\nc t d t\nc t a int\n",
       true, "010"},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    JoinPlan plan = markSharedAttrs(c.result, c.block);
    EXPECT_EQ(plan.shared, c.shared);
    EXPECT_EQ(traceOf(c.result, c.block), c.trace);
    EXPECT_EQ(marks(plan, c.block), c.marks);
  }
}

// The step never sees madeBefore; the test itself puts those tuples in front, as a chain step with
// several blocks would.
struct ProductCase {
  const char* what;
  Relation result;
  Relation block;
  std::vector<std::string> madeBefore;  // what the chain step already made
  const char* made;                     // those, then the product's
};

TEST(ProductStep, Table) {
  // One object serves all rows, so whatever a call leaves in it must not change the result of a
  // later row with other attributes.
  PreparedStages prepared;
  // Texts are joined by one comma without being split into fields: 7 with ,, gives 7,,, and 1,x,9
  // with 10,y gives 1,x,9,10,y. If either side has no tuples the product has none, but its header
  // still lists the attributes of both.
  const ProductCase cases[] = {
      {"every left tuple with every right tuple, left outer",
       rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue"}),
       rel({{"size", "int"}}, {"10", "20"}),
       {},
       "(id:int,color:char(5),size:int)[1,red,10|1,red,20|2,blue,10|2,blue,20]"},
      {"result without tuples",
       rel({{"a", "int"}}, {}),
       rel({{"b", "int"}}, {"10", "20"}),
       {},
       "(a:int,b:int)[]"},
      {"block without tuples",
       rel({{"a", "int"}}, {"10"}),
       rel({{"b", "int"}}, {}),
       {},
       "(a:int,b:int)[]"},
      {"result without attributes", rel({}, {}), rel({{"b", "int"}}, {"10"}), {}, "(b:int)[]"},
      {"tuple texts are joined whole",
       rel({{"a", "int"}}, {"1,x,9", "7"}),
       rel({{"b", "int"}}, {"10,y", ",,"}),
       {},
       "(a:int,b:int)[1,x,9,10,y|1,x,9,,,|7,10,y|7,,,]"},
      {"duplicates stay",
       rel({{"a", "int"}}, {"1", "1"}),
       rel({{"b", "int"}}, {"2", "2"}),
       {},
       "(a:int,b:int)[1,2|1,2|1,2|1,2]"},
      {"tuples made before stay in front",
       rel({{"a", "int"}}, {"1", "2"}),
       rel({{"b", "int"}}, {"x"}),
       {"w1", "w2"},
       "(a:int,b:int)[w1|w2|1,x|2,x]"},
  };
  for (const ProductCase& c : cases) {
    SCOPED_TRACE(c.what);
    Relation result = c.result;
    Relation block = c.block;
    // The attribute stale must be gone from the final text, because the product's attributes
    // replace it below while the tuples made before stay.
    Relation made = rel({{"stale", "x"}}, {});
    for (const std::string& t : c.madeBefore) made.tuples.append(t);
    // As the chain appends the products of one name, one after another.
    Relation product = productStep(result, block, testPool(), prepared);
    made.attrs = product.attrs;
    // Appends behind the earlier tuples: w1 and w2 come first, then 1,x and 2,x.
    made.tuples.appendList(product.tuples);
    EXPECT_EQ(body(made), c.made);
    EXPECT_EQ(dump(result), dump(c.result)) << "result keeps its value";
    EXPECT_EQ(dump(block), dump(c.block));
  }
}

struct JoinCase {
  const char* what;
  Relation result;
  Relation block;
  // The result's attributes keep their places and types; the block's unshared attributes follow in
  // block order.
  const char* joined;
};

TEST(NaturalJoinStep, Table) {
  // Shared by rows whose keys differ in number and position, so nothing kept from one join may
  // leak into the next.
  PreparedStages prepared;
  // The left text is kept whole and the block's unshared fields are added, a missing one as empty:
  // 2 has no color, so it matches 10, which has none either, and gives 2,10, with an empty w at
  // the end. With two shared names, 1,2,x2 has a=1 and b=2 and so meets 2,d2,1, where b comes
  // first, giving 1,2,x2,d2. A name repeated in the result must agree in both places, which drops
  // 1,2,b.
  const JoinCase cases[] = {
      {"pairs that agree on the shared value, left outer",
       rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2,blue", "3,red"}),
       rel({{"size", "int"}, {"color", "char(5)"}}, {"10,red", "20,green", "30,red"}),
       "(id:int,color:char(5),size:int)[1,red,10|1,red,30|3,red,10|3,red,30]"},
      {"shared attribute first in the block", rel({{"a", "t"}, {"k", "int"}}, {"a1,1", "a2,2"}),
       rel({{"k", "int"}, {"b", "t"}, {"c", "t"}}, {"1,b1,c1", "2,b2,c2", "1,b3,c3"}),
       "(a:t,k:int,b:t,c:t)[a1,1,b1,c1|a1,1,b3,c3|a2,2,b2,c2]"},
      {"shared attribute in the middle", rel({{"a", "t"}, {"k", "int"}}, {"a1,1", "a2,2"}),
       rel({{"b", "t"}, {"k", "int"}, {"c", "t"}}, {"b1,1,c1", "b2,2,c2", "b3,1,c3"}),
       "(a:t,k:int,b:t,c:t)[a1,1,b1,c1|a1,1,b3,c3|a2,2,b2,c2]"},
      {"shared attribute last", rel({{"a", "t"}, {"k", "int"}}, {"a1,1", "a2,2"}),
       rel({{"b", "t"}, {"c", "t"}, {"k", "int"}}, {"b1,c1,1", "b2,c2,2", "b3,c3,1"}),
       "(a:t,k:int,b:t,c:t)[a1,1,b1,c1|a1,1,b3,c3|a2,2,b2,c2]"},
      {"same name, other type: result's attribute stays", rel({{"id", "int"}, {"v", "t"}}, {"1,x"}),
       rel({{"id", "char(5)"}, {"w", "t"}}, {"1,y"}), "(id:int,v:t,w:t)[1,x,y]"},
      {"missing and empty values read as empty texts",
       rel({{"id", "int"}, {"color", "char(5)"}}, {"1,red", "2", "3,"}),
       rel({{"size", "int"}, {"color", "char(5)"}, {"w", "int"}}, {"10", "20,red,x", "30,,y"}),
       "(id:int,color:char(5),size:int,w:int)[1,red,20,x|2,10,|2,30,y|3,,10,|3,,30,y]"},
      {"duplicates give one tuple per pair", rel({{"k", "int"}, {"v", "t"}}, {"1,a", "1,a"}),
       rel({{"k", "int"}, {"w", "t"}}, {"1,x", "1,x", "2,z"}),
       "(k:int,v:t,w:t)[1,a,x|1,a,x|1,a,x|1,a,x]"},
      {"values compare as exact bytes", rel({{"k", "t"}, {"v", "t"}}, {"1,p", "01,q", "red,r"}),
       rel({{"k", "t"}, {"w", "t"}}, {"01,z", "1,y", "Red,s", "1 ,u"}),
       "(k:t,v:t,w:t)[1,p,y|01,q,z]"},
      {"result without tuples", rel({{"k", "int"}}, {}), rel({{"k", "int"}, {"b", "t"}}, {"1,x"}),
       "(k:int,b:t)[]"},
      {"block without tuples", rel({{"k", "int"}}, {"12"}), rel({{"b", "t"}, {"k", "int"}}, {}),
       "(k:int,b:t)[]"},
      {"two shared names: a pair must agree on both",
       rel({{"a", "int"}, {"b", "int"}, {"c", "char(2)"}}, {"1,1,x1", "1,2,x2", "2,1,x3"}),
       rel({{"b", "int"}, {"d", "char(2)"}, {"a", "int"}},
           {"1,d1,1", "2,d2,1", "1,d3,2", "1,d4,9"}),
       "(a:int,b:int,c:char(2),d:char(2))[1,1,x1,d1|1,2,x2,d2|2,1,x3,d3]"},
      {"three shared names",
       rel({{"a", "int"}, {"b", "int"}, {"c", "int"}, {"e", "t"}},
           {"1,1,1,e1", "1,1,2,e2", "1,2,1,e3"}),
       rel({{"c", "int"}, {"x", "t"}, {"b", "int"}, {"a", "int"}},
           {"1,x1,1,1", "2,x2,1,1", "1,x3,2,1", "1,x4,1,2", "1,x5,1,1"}),
       "(a:int,b:int,c:int,e:t,x:t)[1,1,1,e1,x1|1,1,1,e1,x5|1,1,2,e2,x2|1,2,1,e3,x3]"},
      {"every block attribute shared: no value appended",
       rel({{"a", "t"}, {"b", "t"}}, {"1,2", "1,3"}),
       rel({{"b", "t"}, {"a", "t"}}, {"2,1", "2,1", "3,9"}), "(a:t,b:t)[1,2|1,2]"},
      {"a name twice in the block: the last one is compared",
       rel({{"k", "int"}, {"x", "t"}}, {"1,p", "2,q"}),
       rel({{"k", "int"}, {"y", "t"}, {"k", "int"}}, {"1,y1,2", "2,y2,2", "1,y3,1"}),
       "(k:int,x:t,y:t)[1,p,y3|2,q,y1|2,q,y2]"},
      {"a name twice in the result: both are compared",
       rel({{"k", "int"}, {"k", "int"}, {"x", "t"}}, {"1,1,a", "1,2,b"}),
       rel({{"k", "int"}, {"y", "t"}}, {"1,y1", "2,y2"}), "(k:int,k:int,x:t,y:t)[1,1,a,y1]"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    Relation result = c.result;
    Relation block = c.block;
    // The plan refers to block attributes by position, so it has to come from the same relations
    // that the step receives.
    JoinPlan plan = markSharedAttrs(result, block);
    // A row without a shared name belongs in the product table. The assert leaves the whole test,
    // so later rows do not run either.
    ASSERT_TRUE(plan.shared);
    EXPECT_EQ(body(naturalJoinStep(result, block, plan, testPool(), prepared)), c.joined);
    EXPECT_EQ(dump(result), dump(c.result)) << "the step only reads its inputs";
    EXPECT_EQ(dump(block), dump(c.block));
  }
}

TEST(NaturalJoinStep, ResultIsAnIndependentValue) {
  PreparedStages prepared;
  Relation result = rel({{"k", "int"}, {"v", "t"}}, {"1,a", "2,b"});
  Relation block = rel({{"k", "int"}, {"w", "t"}}, {"1,x", "2,y"});
  // The plan is a temporary that ends with this statement, so the joined relation must be usable
  // without it.
  Relation joined =
      naturalJoinStep(result, block, markSharedAttrs(result, block), testPool(), prepared);
  // Both inputs are emptied before the joined relation is read; if it still depended on their
  // tuples, the text below would differ.
  result.Clear();
  block.Clear();
  EXPECT_EQ(body(joined), "(k:int,v:t,w:t)[1,a,x|2,b,y]");
  // A second join on the relation just made, as a later block of the same
  // name in one chain step does: the first join's rows are never stored.
  Relation next = rel({{"w", "t"}, {"z", "t"}}, {"y,z2", "x,z1", "x,z3"});
  // The shared w is third in joined and first in next. Tuples follow the order of joined, so 1
  // with x comes first, with z1 and z3, and then 2 with y and z2, although next lists y first.
  Relation twice =
      naturalJoinStep(joined, next, markSharedAttrs(joined, next), testPool(), prepared);
  EXPECT_EQ(body(twice), "(k:int,v:t,w:t,z:t)[1,a,x,z1|1,a,x,z3|2,b,y,z2]");
  // Serving as the left side of the second join must leave the first result as it was, without z.
  EXPECT_EQ(body(joined), "(k:int,v:t,w:t)[1,a,x|2,b,y]");
}

}  // namespace
