#include "run.h"

#include <exception>
#include <string>
#include <vector>

#include "input/query_reader.h"
#include "input/read_input.h"
#include "input/read_notes.h"
#include "join/join_chain.h"
#include "join/pipeline.h"
#include "model/relation.h"
#include "output/csv_rows.h"
#include "output/progress.h"
#include "output/write_result.h"
#include "platform/run_stats.h"

namespace {

// Transcripts shorter than this many morsels are written before the indexes
// are built: a thread of their own would cost more than it saves.
constexpr size_t kTranscriptMorsels = 4;

size_t transcriptBytes(const InputText& inpf) {
  size_t bytes = 0;
  for (std::string_view piece : inpf.transcript()) bytes += piece.size();
  return bytes;
}

// The transcript is most of the output file; writing it and preparing the
// join's stages (building its indexes) need each other's nothing, so with
// threads to spare they run side by side. Adds the stages of `result` to
// `prepared`.
void writeTranscriptWhileIndexing(const InputText& inpf, OutputStream& outf, const Relation& result,
                                  WorkerPool& pool, PreparedStages& prepared) {
  std::exception_ptr failed;
  auto write = [&] {
    try {
      RunStats::Phase phase("transcript");
      writeTranscript(inpf, outf);
    } catch (...) {
      failed = std::current_exception();
    }
  };
  // One of the pool's threads writes, so the run has no thread beyond the
  // pool's.
  const bool beside = pool.threads() > 1 &&
                      transcriptBytes(inpf) >= kTranscriptMorsels * pool.morselBytes() &&
                      pool.startBeside(write);
  if (!beside) write();
  try {
    prepared.add(result.tuples, pool);
  } catch (...) {
    if (beside) pool.waitBeside();
    throw;
  }
  if (beside) pool.waitBeside();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

void runPhases(InputText& inpf, std::string_view inputName, OutputStream& outf,
               std::ostream& console, std::ostream& diag, WorkerPool& pool, OutputForm form) {
  std::vector<std::string> queryList;
  std::vector<Relation> relations;
  ReadNotes notes;

  std::string queryName;
  readQueryName(inpf, queryName);
  console << queryName << std::endl;
  console << "Hello World" << std::endl;

  {
    RunStats::Phase phase("parsing");
    progressPhase(ProgressPhase::kReading);
    readInput(inpf, queryList, relations, notes);
    progressPhase(ProgressPhase::kTalking);
    notes.warnings.write(inpf.text(), inputName, diag);
  }

  Relation result;
  // What making the result's rows needs beyond its stages, made once each.
  PreparedStages prepared;
  {
    RunStats::Phase phase("join plan");
    result = evaluateJoinChain(queryList, relations, pool, console, prepared);
  }
  progressPhase(ProgressPhase::kWriting);
  if (form == OutputForm::kTranscript) {
    writeTranscriptWhileIndexing(inpf, outf, result, pool, prepared);
  } else {
    prepared.add(result.tuples, pool);
  }
  // Every value is a piece of the input: an input without a double quote
  // or a carriage return leaves the CSV nothing to quote in any row.
  const bool plainValues = form == OutputForm::kCsv && !mayNeedQuotes(inpf.text());
  RunStats::Phase phase("rows");
  writeResult(result, outf, pool, prepared, form, plainValues);
}
