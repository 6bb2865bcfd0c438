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

#endif  // RELJOIN_INPUT_QUERY_WARNINGS_H_
