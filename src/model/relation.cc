/*
 * Empties a relation in place; tuple bytes shared with copies live on.
 */
#include "model/relation.h"

void Relation::Clear() {
  attrs.clear();
  tuples.clear();
  name.clear();
}
