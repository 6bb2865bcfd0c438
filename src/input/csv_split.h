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
// even count of quotes before it. A quote inside an unquoted field
// breaks the count, so a guess is only a guess: the reader checks each one
// by reading up to it from a known record start.
//
// The guesses go a window at a time, each from a known record start, so
// that a count misled by such a quote misleads no further than one window.
class RecordStartGuesses {
 public:
  // Counts the quotes of each piece of [begin, end) of `text` on every
  // thread; `begin` is a record start.
  RecordStartGuesses(std::string_view text, size_t begin, size_t end, size_t pieceBytes,
                     const ParallelRun& parallel);

  struct Window {
    std::vector<size_t> starts;  // increasing; the known start first
    size_t end = 0;              // where the window's last piece ends
  };
  // The guesses in the `pieces` pieces after the one that holds `at`, a
  // record start, with the quotes counted from `at`.
  Window after(size_t at, size_t pieces, const ParallelRun& parallel) const;

  size_t pieceBytes() const { return bytes_; }

 private:
  // Piece c looks for its line feed in the byte before its own bytes and
  // all but the last of them, so that the record start after it falls in
  // its bytes.
  size_t from(size_t c) const { return c == 0 ? begin_ : begin_ + c * bytes_ - 1; }
  size_t to(size_t c) const { return c + 1 == pieces_ ? end_ : begin_ + (c + 1) * bytes_ - 1; }
  size_t pieceOf(size_t at) const;

  std::string_view text_;
  size_t begin_;
  size_t end_;
  size_t bytes_;
  size_t pieces_;
  std::vector<size_t> quotes_;
};

#endif  // RELJOIN_INPUT_CSV_SPLIT_H_
