#ifndef RELJOIN_INPUT_RELATION_READER_H_
#define RELJOIN_INPUT_RELATION_READER_H_

#include <string>
#include <vector>

#include "input/input_text.h"
#include "model/relation.h"

// Reads relation blocks until the input ends, appending one Relation per
// block to `relations`, in file order. A block is a header
// `name(attr type, ...)`, tuple lines, and a line that retains no character
// (normally an empty line). Blanks, tabs and bytes of code 0 drop out of
// names, types and tuple lines. Input that breaks the format is never
// rejected: these rules decide what is stored. `work` is scratch.
void readRelationBlocks(InputText& in, std::string& token, std::vector<Relation>& relations,
                        Relation& work);

#endif  // RELJOIN_INPUT_RELATION_READER_H_
