#ifndef RELJOIN_STEP_REPORT_H_
#define RELJOIN_STEP_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/input_warnings.h"
#include "join/join_chain.h"
#include "join/row_tally.h"
#include "model/row_count.h"

// What the run tells about the join's steps (join/join_chain.h): the
// warnings about steps that likely do something other than was meant, and
// the stats line of each step. It stands beside the driver, as it reads
// both the join's steps and where the reader found the query entries.

// A product of more rows than this gives a warning.
constexpr uint64_t kLargeProductRows = 10000000;

// True when a product of `rows` rows is worth a warning: more than `limit`.
bool isLargeProduct(const RowCount& rows, uint64_t limit = kLargeProductRows);

// Adds to `warnings` the warnings about `steps`, each at the position of
// its query entry (`entries`, one offset per entry of `queryList`), so that
// they come in the order of the steps. Before the rows are made
// (`rowsMade` false): a product of more than `limit` rows whose count
// follows from the sizes of its sides. Once they are made: such a product
// whose count is known only from its rows (a join came before it), and a
// join whose result is empty while both its sides had rows, once for its
// step. A step whose rows were never made (a later entry has no tuples to
// combine with them) gives neither of the latter. Reads the counts from
// `tally`, where the chain watched them.
void warnAboutSteps(const std::vector<JoinStep>& steps, const RowTally& tally, bool rowsMade,
                    const std::vector<std::string>& queryList, const std::vector<size_t>& entries,
                    InputWarnings& warnings, uint64_t limit = kLargeProductRows);

// One line per step, for RELJOIN_STATS, without the "reljoin: stats: "
// in front: its number, its two sides with their sizes, the attributes it
// joined on (or that it made a product), and the rows after it:
//   step 1: 'R' (3 tuples) and 'S' (2 tuples), joined on 'k': 4 rows
// Rows that no later step made say "rows not made".
std::vector<std::string> stepStatsLines(const std::vector<JoinStep>& steps, const RowTally& tally,
                                        const std::vector<std::string>& queryList);

#endif  // RELJOIN_STEP_REPORT_H_
