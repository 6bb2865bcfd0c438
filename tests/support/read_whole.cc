#include "support/read_whole.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "input/query_reader.h"
#include "input/query_warnings.h"
#include "input/read_notes.h"
#include "input/relation_reader.h"
#include "support/dump.h"

WholeRead readWhole(InputText& in) {
  std::string token;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  Relation work;
  ReadNotes notes;
  readQueryName(in, token);
  readQueryLine(in, token, queryList, notes);
  readRelationBlocks(in, token, relations, work, notes);
  warnAboutQuery(queryList, relations, notes);
  warnAboutLineEnds(in.text(), notes);
  std::ostringstream diag;
  notes.warnings.write(in.text(), "in", diag);
  WholeRead read{dump(relations), "", diag.str()};
  for (std::string_view piece : in.transcript()) read.transcript += piece;
  return read;
}
