#ifndef RELJOIN_INPUT_LINE_POSITIONS_H_
#define RELJOIN_INPUT_LINE_POSITIONS_H_

#include <cstddef>
#include <string_view>

// Turns byte offsets of the input (after line-end folding, so a CR LF is
// one line end) into 1-based line numbers. Offsets must be asked in
// non-decreasing order: each call counts only the line feeds since the
// previous one, so all the calls together read the input at most once.
class LinePositions {
 public:
  explicit LinePositions(std::string_view text) : text_(text) {}

  // The line that holds the byte at `offset`; an offset at or past the end
  // gives the line after the last line feed.
  size_t lineOf(size_t offset);

 private:
  std::string_view text_;
  size_t at_ = 0;    // the line feeds before this offset are counted
  size_t line_ = 1;  // the line that holds `at_`
};

#endif  // RELJOIN_INPUT_LINE_POSITIONS_H_
