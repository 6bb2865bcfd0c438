#ifndef RELJOIN_INPUT_QUERY_READER_H_
#define RELJOIN_INPUT_QUERY_READER_H_

#include <string>
#include <vector>

#include "input/input_text.h"
#include "input/read_notes.h"

// Reads the query's name into `name`: everything up to the first "(", less
// blanks, tabs and line feeds. The "(" is consumed.
void readQueryName(InputText& in, std::string& name);

// Reads the query's entries, separated by "," and ended by ")", into
// `queryList`, which gains at least one entry unless the input has already
// ended. Blanks, tabs and line feeds are dropped, so an entry may be empty
// but never holds a blank. Notes where each entry stands and where the list
// ends in `notes`. `entry` is scratch: it holds each entry as it is read.
void readQueryLine(InputText& in, std::string& entry, std::vector<std::string>& queryList,
                   ReadNotes& notes);

// As above, for a caller that wants no notes.
void readQueryLine(InputText& in, std::string& entry, std::vector<std::string>& queryList);

#endif  // RELJOIN_INPUT_QUERY_READER_H_
