#ifndef RELJOIN_INPUT_CLEAN_LINES_H_
#define RELJOIN_INPUT_CLEAN_LINES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/parallel_run.h"

// Where the input holds nothing but clean tuple lines, found on every
// thread before the blocks are read, so that reading the blocks, which must
// go in order, steps over such stretches whole instead of line by line.
//
// The input is cut into pieces as the join cuts runs into morsels: piece c
// holds the lines that start in bytes [c * bytes, (c + 1) * bytes). A piece
// is clean when every one of its lines ends with a line feed, keeps every
// character (no blank, tab or byte of code 0, and not empty) and has the
// same number of commas as the others. Which lines are tuple lines and
// which block they belong to is still for the reader to say; a clean piece
// only tells it that each line in it is stored as it stands and warns of
// nothing, when the block expects that many commas.
class CleanLines {
 public:
  // Knows of no clean piece: every line is read on its own.
  CleanLines() = default;
  // Scans `text` in pieces of `bytes` bytes (at least 1), a piece per task
  // of `parallel`.
  CleanLines(std::string_view text, size_t bytes, const ParallelRun& parallel);

  // The piece size for a pool with morsels of `morselBytes`: a megabyte,
  // or tiny with the tiny morsels of tests, so that they cross pieces too.
  static size_t pieceBytesFor(size_t morselBytes);

  // When `at` is where a clean piece begins and its lines have `commas`
  // commas each: sets `end` to where the clean lines from `at` end (past the
  // last one's line feed; this may take in the pieces that follow) and
  // `lines` to how many there are, and returns true. False otherwise.
  bool skip(size_t at, size_t commas, size_t& end, size_t& lines) const;

 private:
  static constexpr size_t kMixed = static_cast<size_t>(-1);
  struct Piece {
    size_t begin = 0;  // where its first line starts; SIZE_MAX: no line starts in it
    size_t end = 0;    // where the line after its last one starts
    size_t lines = 0;  // 0: not clean (or no line starts in it)
    size_t commas = kMixed;
  };
  size_t bytes_ = 1;
  std::vector<Piece> pieces_;
};

#endif  // RELJOIN_INPUT_CLEAN_LINES_H_
