/*
 * Reads an input as a whole and returns its relations, transcript and warnings as text to compare.
 */
#include "support/read_whole.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "input/query_reader.h"
#include "input/read_input.h"
#include "support/dump.h"

WholeRead readWhole(InputText& in) {
  std::string queryName;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  ReadNotes notes;
  // First, since both calls read on from where `in` stands and the query name opens the text.
  readQueryName(in, queryName);
  readInput(in, queryList, relations, notes);
  std::ostringstream diag;
  notes.warnings.write(in.text(), "in", diag);
  return WholeRead{dump(relations), transcriptOf(in), diag.str()};
}

std::string transcriptOf(const InputText& in) {
  std::string out;
  for (std::string_view piece : in.transcript()) out += piece;
  return out;
}
