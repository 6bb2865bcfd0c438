#ifndef RELJOIN_INPUT_CSV_SPLIT_H_
#define RELJOIN_INPUT_CSV_SPLIT_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/parallel_run.h"

// Where the records of a CSV file may start, one guess per piece, found on
// every thread. A quoted field may hold line feeds, so a line start is a
// record start only outside quotes: in a well-formed file, where the quotes
// before it are even in number. Piece c holds the bytes from
// begin + c * pieceBytes on; its guess is the first line start in it with an
// even count of quotes in [begin, guess). A quote inside an unquoted field
// breaks the count, so a guess is only a guess: the reader checks each one
// by reading up to it from a known record start.
//
// Returns the guesses in increasing order, `begin` (a record start) first,
// and none at `end`.
std::vector<size_t> guessRecordStarts(std::string_view text, size_t begin, size_t end,
                                      size_t pieceBytes, const ParallelRun& parallel);

#endif  // RELJOIN_INPUT_CSV_SPLIT_H_
