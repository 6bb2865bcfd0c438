#ifndef RELJOIN_INPUT_READ_NOTES_H_
#define RELJOIN_INPUT_READ_NOTES_H_

#include <cstddef>
#include <vector>

#include "input/input_warnings.h"

// What the reader noted beside the lists it fills: where it found the query
// entries and the blocks, as byte offsets of the input, and the warnings it
// gave on the way. The checks that run once reading is done work from these.
struct ReadNotes {
  static constexpr size_t kNowhere = static_cast<size_t>(-1);

  // Where one relation block was read from.
  struct Block {
    size_t begin = 0;          // where its name scan started
    size_t header = kNowhere;  // its "(", or kNowhere when the input ended first
  };

  // For each query entry: its first kept character, or where its scan began
  // when it kept none.
  std::vector<size_t> entries;
  // Just past the ")" that closed the query list; kNowhere when none did.
  size_t queryEnd = kNowhere;
  std::vector<Block> blocks;
  InputWarnings warnings;
};

#endif  // RELJOIN_INPUT_READ_NOTES_H_
