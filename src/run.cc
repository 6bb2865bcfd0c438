#include "run.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "input/query_reader.h"
#include "input/query_warnings.h"
#include "input/read_notes.h"
#include "input/relation_reader.h"
#include "join/join_chain.h"
#include "join/pipeline.h"
#include "model/relation.h"
#include "output/write_result.h"
#include "progress.h"

namespace {

// The transcript is most of the output file; writing it and building the
// join's indexes need each other's nothing, so with threads to spare they
// run side by side.
void writeTranscriptWhileIndexing(const InputText& inpf, OutputStream& outf, const Relation& result,
                                  WorkerPool& pool) {
  if (pool.threads() == 1) {
    writeTranscript(inpf, outf);
    buildIndexes(result.tuples, pool);
    return;
  }
  std::exception_ptr failed;
  std::thread writer([&] {
    try {
      writeTranscript(inpf, outf);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  try {
    buildIndexes(result.tuples, pool);
  } catch (...) {
    writer.join();
    throw;
  }
  writer.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

void runPhases(InputText& inpf, std::string_view inputName, OutputStream& outf,
               std::ostream& console, std::ostream& diag, WorkerPool& pool) {
  std::string token;
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  Relation result;
  Relation work;
  ReadNotes notes;

  readQueryName(inpf, token);
  console << token << std::endl;
  console << "Hello World" << std::endl;

  progressPhase(ProgressPhase::kReading);
  readQueryLine(inpf, token, queryList, notes);
  readRelationBlocks(inpf, token, relations, work, notes);
  warnAboutQuery(queryList, relations, notes);
  warnAboutLineEnds(inpf.text(), notes);
  progressPhase(ProgressPhase::kTalking);
  notes.warnings.write(inpf.text(), inputName, diag);

  evaluateJoinChain(queryList, relations, result, work, console, diag);
  progressPhase(ProgressPhase::kWriting);
  writeTranscriptWhileIndexing(inpf, outf, result, pool);
  writeResult(result, outf, pool);
}
