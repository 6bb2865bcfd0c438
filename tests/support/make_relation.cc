/*
 * Builds relations from literals; both rel() forms end in makeRelation(), which appends the
 * attributes and tuples in the order given.
 */
#include "support/make_relation.h"

#include "support/dump.h"

Relation makeRelation(const std::string& name, const AttrList& attrs, const TupleTexts& tuples) {
  Relation r;
  r.name = name;
  for (const auto& [attrName, type] : attrs) {
    attr a;
    a.name = attrName;
    a.type = type;
    r.attrs.push_back(a);
  }
  for (const std::string& t : tuples) r.tuples.append(t);
  return r;
}

Relation rel(const char* name, Attrs attrs, Tuples tuples) {
  return makeRelation(name, AttrList(attrs.begin(), attrs.end()),
                      TupleTexts(tuples.begin(), tuples.end()));
}

Relation rel(Attrs attrs, Tuples tuples) { return rel("", attrs, tuples); }

std::string dumpWithoutName(const Relation& relation) {
  // A copy, as the caller's relation is const; with the name empty, the dump starts at the
  // parenthesis: (a:int)[1].
  Relation copy = relation;
  copy.name.clear();
  return dump(copy);
}
