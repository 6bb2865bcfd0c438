#ifndef RELJOIN_STEP_REPORT_H_
#define RELJOIN_STEP_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/input_warnings.h"
#include "join/join_chain.h"
#include "join/prepared_stages.h"
#include "join/row_tally.h"
#include "model/row_count.h"
#include "pool/worker_pool.h"

// What the run tells about the join's steps (join/join_chain.h): the
// warnings about steps that likely do something other than was meant, and
// the stats line of each step. It stands beside the driver, as it reads
// both the join's steps and where the reader found the query entries.

// A product of more rows than this gives a warning.
constexpr uint64_t kLargeProductRows = 10000000;

// True when a product of `rows` rows is worth a warning: more than `limit`.
bool isLargeProduct(const RowCount& rows, uint64_t limit = kLargeProductRows);

// A join's key is checked name by name only where neither side has more
// rows than this: the check makes the left side's rows again.
constexpr uint64_t kKeyCheckRows = 2000000;
// A name of the key is said to keep almost none of the pairs that agree on
// the others when they are at least this many times the result, and at
// least kNarrowKeyPairs.
constexpr uint64_t kNarrowKeyFactor = 20;
constexpr uint64_t kNarrowKeyPairs = 100;

// What the checks that read a step's values once its rows are made need:
// the stages that make its left side's rows again, and threads for that.
struct RowSource {
  const PreparedStages& prepared;
  WorkerPool& pool;
  // The values are escaped (model/field_escape.h), as a CSV file's may be:
  // a value shown is unescaped first.
  bool escapedValues = false;
};

// Adds to `warnings` the warnings about `steps`, each at the position of
// its query entry (`entries`, one offset per entry of `queryList`), so that
// they come in the order of the steps. Before the rows are made
// (`rowsMade` false): a product of more than `limit` rows whose count
// follows from the sizes of its sides, and a product between two names
// that look like one (model/name_likeness.h). Once they are made: such a product
// whose count is known only from its rows (a join came before it); a join
// whose result is empty while both its sides had rows, once for its step,
// with the key's values in the first row of each side when `source` is
// given; and, with `source`, a join on several names one of which keeps
// almost none of the pairs that agree on the others (see the constants
// above), where the others alone pair the two sides about one to one (at
// most twice the smaller side's count of pairs); without the memory for
// its tables that check says nothing. A step whose rows were never made (a
// later entry has no tuples to combine with them) gives none of the
// latter. Reads the counts from `tally`, where the chain watched them.
void warnAboutSteps(const std::vector<JoinStep>& steps, const RowTally& tally, bool rowsMade,
                    const std::vector<std::string>& queryList, const std::vector<size_t>& entries,
                    InputWarnings& warnings, uint64_t limit = kLargeProductRows,
                    const RowSource* source = nullptr);

// One line per step, for RELJOIN_STATS, without the "reljoin: stats: "
// in front: its number, its two sides with their sizes, the attributes it
// joined on (or that it made a product), and the rows after it:
//   step 1: 'R' (3 tuples) and 'S' (2 tuples), joined on 'k': 4 rows
// Rows that no later step made say "rows not made".
std::vector<std::string> stepStatsLines(const std::vector<JoinStep>& steps, const RowTally& tally,
                                        const std::vector<std::string>& queryList);

#endif  // RELJOIN_STEP_REPORT_H_
