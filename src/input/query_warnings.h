#ifndef RELJOIN_INPUT_QUERY_WARNINGS_H_
#define RELJOIN_INPUT_QUERY_WARNINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "input/read_notes.h"
#include "model/relation.h"

// Once the input is read, the query's entries against the blocks, as the
// join will take them: an entry that names no block (with the names that
// the input holds and the closest of them), an empty entry, an entry that
// names several blocks. `queryList`, `relations` and `notes` come from one
// reading of the input. Adds the warnings to `notes.warnings`.
void warnAboutQuery(const std::vector<std::string>& queryList,
                    const std::vector<Relation>& relations, ReadNotes& notes);

// A file whose lines end with a lone CR past the query line: reljoin sees
// one long line there. `text` is the input that `notes` describe.
void warnAboutLineEnds(std::string_view text, ReadNotes& notes);

// A first line that holds no "(": it is no query line, and the query's name
// runs on to the first "(" of the input. When it reads as a CSV header
// (looksLikeCsvHeader) the warning points to the mode that reads CSV files.
// An empty input gets none. `text` is the input that `notes` describe.
void warnAboutFirstLine(std::string_view text, ReadNotes& notes);

// The delimiter of `line` (without its line end) when it reads as a CSV
// header, and 0 when not: it holds no "(", and two or more names split by
// the one of ',', ';' and tab that it holds most, each name (in double
// quotes or not) holding a letter, an "_" or a byte past ASCII.
char csvHeaderDelimiter(std::string_view line);

#endif  // RELJOIN_INPUT_QUERY_WARNINGS_H_
