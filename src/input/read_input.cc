/*
 * Reads the query list and then the blocks from one InputText, in file order, and runs the checks
 * last, since they need the filled lists and notes.
 */
#include "input/read_input.h"

#include "input/query_reader.h"
#include "input/query_warnings.h"
#include "input/relation_reader.h"

void readInput(InputText& in, std::vector<std::string>& queryList, std::vector<Relation>& relations,
               ReadNotes& notes) {
  std::string justRead;
  Relation block;
  readQueryLine(in, justRead, queryList, notes);
  readRelationBlocks(in, justRead, relations, block, notes);
  warnAboutQuery(queryList, relations, notes);
  warnAboutLineEnds(in.text(), notes);
  warnAboutFirstLine(in.text(), notes);
}
