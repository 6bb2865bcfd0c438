#ifndef RELJOIN_TESTS_SUPPORT_MAKE_RELATION_H_
#define RELJOIN_TESTS_SUPPORT_MAKE_RELATION_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/relation.h"

using AttrList = std::vector<std::pair<std::string, std::string>>;  // name, type
using TupleTexts = std::vector<std::string>;

// A relation built in place, as a test states it.
Relation makeRelation(const std::string& name, const AttrList& attrs, const TupleTexts& tuples);

// The same, written in a table of cases: rel("R", {{"a", "int"}}, {"1", "2"}),
// or without the name, which the join steps neither read nor set.
using Attrs = std::initializer_list<std::pair<const char*, const char*>>;
using Tuples = std::initializer_list<const char*>;
Relation rel(const char* name, Attrs attrs, Tuples tuples);
Relation rel(Attrs attrs, Tuples tuples);

// The dump of `relation` without its name, which the join steps do not
// maintain.
std::string dumpWithoutName(const Relation& relation);

#endif  // RELJOIN_TESTS_SUPPORT_MAKE_RELATION_H_
