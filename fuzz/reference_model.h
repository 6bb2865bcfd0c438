#ifndef RELJOIN_FUZZ_REFERENCE_MODEL_H_
#define RELJOIN_FUZZ_REFERENCE_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A second, deliberately plain rendering of reljoin's rules, for the fuzz
// target to hold the program against: one character at a time, values as
// plain strings, joins as nested loops over materialised tuples. It shares no
// code with the program, so a fault in the program's buffering, views,
// tuple runs, join index or pipeline shows as a difference.

struct ModelAttr {
  std::string name;
  std::string type;
};

struct ModelRelation {
  std::string name;
  std::vector<ModelAttr> attrs;
  std::vector<std::string> tuples;
};

// Bounds on the work the model (and so the program) may do for one input. A
// handful of products can make an output far larger than the input; such
// inputs say nothing new and are skipped.
struct ModelLimits {
  size_t maxPairs = size_t{1} << 20;        // tuple pairs visited by all join steps
  size_t maxOutputBytes = size_t{1} << 20;  // result block and transcript
  size_t maxConsoleBytes = size_t{1} << 20;
  // The product, over the query's entries, of the blocks that each names:
  // the engine keeps a piece of its result for each way through them, so
  // an input that multiplies them step after step takes it long past the
  // fuzzer's time limit however few its tuples are.
  size_t maxWays = size_t{1} << 12;
};

struct ModelRun {
  bool tooBig = false;  // a limit was reached; nothing below is meaningful

  std::string folded;           // the input after CR LF folding
  std::vector<size_t> leftOut;  // positions in `folded` read beside the transcript
  std::vector<std::string> queryList;
  std::vector<ModelRelation> relations;
  ModelRelation result;

  std::string console;  // query name line, "Hello World", pair trace lines
  std::string diag;     // warnings

  // The output file in each form.
  std::string transcript;   // the input less the left-out characters
  std::string resultBlock;  // --result: the header line and the tuple lines
  std::string output;       // transcript, a line break, the result block
  std::string csv;          // --csv: the header record and one record per tuple
};

// Runs the model over the raw input bytes (before line-end folding).
ModelRun runModel(std::string_view raw, const ModelLimits& limits);

// The model's join alone: combines the relations that run.queryList names,
// left to right, into run.result, as runModel does (run.console and
// run.diag get its trace and warnings too). False when a limit was reached.
bool joinModelRelations(ModelRun& run, const ModelLimits& limits);

// Appends `value` to `out` as a CSV field: quoted, its double quotes
// doubled, where it holds a comma, a double quote, a carriage return or a
// line feed.
void appendCsvField(const std::string& value, std::string& out);

#endif  // RELJOIN_FUZZ_REFERENCE_MODEL_H_
