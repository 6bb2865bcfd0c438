#ifndef RELJOIN_INPUT_PREPARE_INPUT_H_
#define RELJOIN_INPUT_PREPARE_INPUT_H_

#include <optional>
#include <string_view>

#include "input/input_text.h"
#include "platform/input_file.h"
#include "platform/run_stats.h"
#include "pool/worker_pool.h"

// The one way from an input's bytes to the text that the reader takes, for
// the program, the tests and the fuzz target alike: folds the line ends
// (input/line_ends.h), then, where the input makes several pieces, finds its
// clean lines (input/clean_lines.h), both on `pool`'s threads and in pieces
// of CleanLines::pieceBytesFor(pool.morselBytes()). The text
// shares `bytes.owner`, and `bytes.size` becomes the folded size. Ends
// `reading`, when given, as soon as the line ends are folded: folding counts
// as reading, and the line scan is a phase of its own.
InputText prepareInput(InputBytes& bytes, WorkerPool& pool,
                       std::optional<RunStats::Phase>* reading = nullptr);

// The same on a copy of `raw`.
InputText prepareInput(std::string_view raw, WorkerPool& pool);

#endif  // RELJOIN_INPUT_PREPARE_INPUT_H_
