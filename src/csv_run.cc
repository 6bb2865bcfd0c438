#include "csv_run.h"

#include <utility>

#include "input/csv_reader.h"
#include "input/input_warnings.h"
#include "join/join_chain.h"
#include "model/relation.h"
#include "output/progress.h"
#include "output/write_result.h"
#include "platform/run_stats.h"
#include "platform/test_knobs.h"
#include "step_report.h"

namespace {

// The warnings about the steps, each at line 1 (the header) of the FILE
// that the step joined.
void writeStepWarnings(const ChainResult& chain, bool rowsMade,
                       const std::vector<std::string>& names, const std::vector<CsvInput>& files,
                       std::ostream& diag, const RowSource* source = nullptr) {
  const std::vector<size_t> atTheStart(names.size(), 0);
  for (const JoinStep& step : chain.steps) {
    InputWarnings warnings;
    warnAboutSteps({step}, chain.prepared.tally(), rowsMade, names, atTheStart, warnings,
                   kLargeProductRows, source);
    if (!warnings.empty()) warnings.write("", files[step.entry].shown, diag);
  }
}

}  // namespace

std::string relationNameOf(std::string_view path) {
  if (path == "-") return "stdin";
  const size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

void runCsvPhases(const std::vector<CsvInput>& files, char delimiter, OutputStream& outf,
                  std::ostream& diag, WorkerPool& pool) {
  std::vector<Relation> relations;
  relations.reserve(files.size());
  std::vector<std::string> names;
  bool escaped = false;
  {
    RunStats::Phase phase("parsing");
    passTestStep("parsing");
    progressPhase(ProgressPhase::kReading);
    for (const CsvInput& file : files) {
      InputWarnings warnings;
      // Every file but the first is the right side of a step, which takes
      // its tuples as one run.
      const CsvLayout layout = relations.empty() ? CsvLayout::kPieces : CsvLayout::kOneRun;
      CsvReadResult read =
          readCsvRelation(file.text, file.owner, file.relation, delimiter, pool, warnings, layout);
      if (read.quotedValues) escaped = true;
      names.push_back(read.relation.name);
      relations.push_back(std::move(read.relation));
      if (!warnings.empty()) warnings.write(file.text, file.shown, diag);
    }
    progressPhase(ProgressPhase::kTalking);
  }

  std::vector<std::vector<const Relation*>> entries;
  entries.reserve(relations.size());
  for (const Relation& relation : relations) entries.push_back({&relation});
  ChainResult chain;
  {
    RunStats::Phase phase("join plan");
    chain = evaluateJoinChain(entries, pool);
  }
  // The chain holds what it needs of each relation, the right side of a
  // join as one run: the decoded pieces of a file can go before the
  // indexes take their memory.
  entries.clear();
  relations.clear();
  writeStepWarnings(chain, false, names, files, diag);
  progressPhase(ProgressPhase::kWriting);
  prepareRows(chain, pool);
  passTestStep("rows");
  {
    RunStats::Phase phase("rows");
    writeResult(chain.relation, outf, pool, chain.prepared, OutputForm::kCsv,
                escaped ? CsvValues::kEscaped : CsvValues::kPlain);
  }
  progressPhase(ProgressPhase::kTalking);
  // The checks of a join's values make some of its rows again.
  const RowSource source{chain.prepared, pool, escaped};
  writeStepWarnings(chain, true, names, files, diag, &source);
  if (runStats().enabled()) {
    for (std::string& line : stepStatsLines(chain.steps, chain.prepared.tally(), names)) {
      runStats().addLine(std::move(line));
    }
  }
}
