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

std::string dumpWithoutName(const Relation& relation) {
  Relation copy = relation;
  copy.name.clear();
  return dump(copy);
}
