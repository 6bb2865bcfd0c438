#ifndef RELJOIN_INPUT_READ_INPUT_H_
#define RELJOIN_INPUT_READ_INPUT_H_

#include <string>
#include <vector>

#include "input/input_text.h"
#include "input/read_notes.h"
#include "model/relation.h"

// Reads the rest of the input, from just past the "(" that ends the query's
// name (see readQueryName) to the end: the query's entries into
// `queryList`, then every relation block into `relations`, in file order,
// as readQueryLine and readRelationBlocks read them. Gathers in `notes`
// where each part stood and every warning about the input: those the
// reader gives as it meets each part, then those about the query against
// the blocks and about the line ends. Writes nothing to any stream: the
// caller writes notes.warnings when it chooses. `queryList`, `relations` and `notes` are
// expected empty. On return in.atEnd() holds.
void readInput(InputText& in, std::vector<std::string>& queryList, std::vector<Relation>& relations,
               ReadNotes& notes);

#endif  // RELJOIN_INPUT_READ_INPUT_H_
