#ifndef RELJOIN_INPUT_RELATION_READER_H_
#define RELJOIN_INPUT_RELATION_READER_H_

#include <string>
#include <vector>

#include "input/input_text.h"
#include "input/read_notes.h"
#include "model/relation.h"

// Reads relation blocks until the input ends, appending one Relation per
// block to `relations`, in file order. A block is a header
// `name(attr type, ...)`, tuple lines, and a line that retains no character
// (normally an empty line). Blanks, tabs and bytes of code 0 drop out of
// names, types and tuple lines. Input that breaks the format is never
// rejected: these rules decide what is stored. Notes where each block
// stands in `notes`, with a warning for each place where the input likely
// says something other than what was meant. `justRead` and `block` are
// scratch: the name, type or tuple line just read, and the relation of the
// block being read, which is empty on return.
void readRelationBlocks(InputText& in, std::string& justRead, std::vector<Relation>& relations,
                        Relation& block, ReadNotes& notes);

// As above, for a caller that wants no notes.
void readRelationBlocks(InputText& in, std::string& justRead, std::vector<Relation>& relations,
                        Relation& block);

#endif  // RELJOIN_INPUT_RELATION_READER_H_
