#include "run.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_texts.h"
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
#include "platform/test_knobs.h"
#include "step_report.h"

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
// threads to spare they run side by side. Prepares the rows of `result`
// (prepareRows).
void writeTranscriptWhilePreparing(const InputText& inpf, OutputStream& outf, ChainResult& result,
                                   WorkerPool& pool) {
  std::exception_ptr failed;
  // Begun here, before the indexes' phases, so that its stats line comes
  // before theirs whichever thread ends first.
  std::optional<RunStats::Phase> phase(std::in_place, "transcript");
  auto write = [&] {
    try {
      writeTranscript(inpf, outf);
    } catch (...) {
      failed = std::current_exception();
    }
    phase.reset();
  };
  // One of the pool's threads writes, so the run has no thread beyond the
  // pool's.
  const bool beside = pool.threads() > 1 &&
                      transcriptBytes(inpf) >= kTranscriptMorsels * pool.morselBytes() &&
                      pool.startBeside(write);
  if (!beside) write();
  try {
    prepareRows(result, pool);
  } catch (...) {
    if (beside) pool.waitBeside();
    throw;
  }
  if (beside) pool.waitBeside();
  if (failed) std::rethrow_exception(failed);
}

void writeStepWarnings(const std::vector<JoinStep>& steps, const RowTally& tally, bool rowsMade,
                       const std::vector<std::string>& queryList, const ReadNotes& notes,
                       const InputText& inpf, std::string_view inputName, std::ostream& diag,
                       const RowSource* source = nullptr) {
  InputWarnings warnings;
  warnAboutSteps(steps, tally, rowsMade, queryList, notes.entries, warnings, kLargeProductRows,
                 source);
  if (!warnings.empty()) warnings.write(inpf.text(), inputName, diag);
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
  console << kGreeting << std::endl;

  {
    RunStats::Phase phase("parsing");
    passTestStep("parsing");
    progressPhase(ProgressPhase::kReading);
    readInput(inpf, queryList, relations, notes);
    progressPhase(ProgressPhase::kTalking);
    notes.warnings.write(inpf.text(), inputName, diag);
  }

  ChainResult result;
  {
    RunStats::Phase phase("join plan");
    result = evaluateJoinChain(queryList, relations, pool, console);
  }
  const RowTally& tally = result.prepared.tally();
  // A product's size is known before its rows are made, and a warning about
  // it is worth most while there is still time to stop the run.
  writeStepWarnings(result.steps, tally, false, queryList, notes, inpf, inputName, diag);
  progressPhase(ProgressPhase::kWriting);
  if (form == OutputForm::kTranscript) {
    writeTranscriptWhilePreparing(inpf, outf, result, pool);
  } else {
    prepareRows(result, pool);
  }
  // Every value is a piece of the input: an input without a double quote
  // or a carriage return leaves the CSV nothing to quote in any row.
  const CsvValues values = mayNeedQuotes(inpf.text()) ? CsvValues::kRaw : CsvValues::kPlain;
  passTestStep("rows");
  {
    RunStats::Phase phase("rows");
    writeResult(result.relation, outf, pool, result.prepared, form, values);
  }
  progressPhase(ProgressPhase::kTalking);
  // The checks of a join's values make some of its rows again.
  const RowSource source{result.prepared, pool};
  writeStepWarnings(result.steps, tally, true, queryList, notes, inpf, inputName, diag, &source);
  if (runStats().enabled()) {
    for (std::string& line : stepStatsLines(result.steps, tally, queryList)) {
      runStats().addLine(std::move(line));
    }
  }
}
