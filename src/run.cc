#include "run.h"

#include <string>
#include <vector>

#include "input/query_reader.h"
#include "input/relation_reader.h"
#include "join/join_chain.h"
#include "model/relation.h"
#include "output/write_result.h"

void runPhases(InputText& inpf, OutputStream& outf, std::ostream& console, std::ostream& diag,
               WorkerPool& pool) {
  std::string token;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  Relation result;
  Relation work;

  readQueryName(inpf, token);
  console << token << std::endl;
  console << "Hello World" << std::endl;

  readQueryLine(inpf, token, queryList);
  readRelationBlocks(inpf, token, relations, work);
  writeTranscript(inpf, outf);

  evaluateJoinChain(queryList, relations, result, work, console, diag);
  writeResult(result, outf, pool);
}
