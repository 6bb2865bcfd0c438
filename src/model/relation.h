#ifndef RELJOIN_MODEL_RELATION_H_
#define RELJOIN_MODEL_RELATION_H_

#include <string>
#include <vector>

#include "model/attr.h"
#include "model/tuple_list.h"

// One relation: a value. Copies are deep in effect and independent; the
// attribute at position p belongs to field p of every tuple text. Nothing
// checks widths, distinct names or distinct tuples: a relation is a bag.
struct Relation {
  std::string name;
  std::vector<attr> attrs;
  TupleList tuples;

  // Empties attrs, then tuples, then name.
  void Clear();
};

#endif  // RELJOIN_MODEL_RELATION_H_
