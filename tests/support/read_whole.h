#ifndef RELJOIN_TESTS_SUPPORT_READ_WHOLE_H_
#define RELJOIN_TESTS_SUPPORT_READ_WHOLE_H_

#include <string>

#include "input/input_text.h"

// What reading an input whole gives, as the program reads it: the query
// line, the relation blocks and every warning about them.
struct WholeRead {
  std::string relations;   // dump() of the relations
  std::string transcript;  // the transcript, in one piece
  std::string warnings;    // as written on standard error for a file named "in"
};

// Reads `in` from where it stands to its end.
WholeRead readWhole(InputText& in);

// The transcript of what `in` has taken so far, in one piece.
std::string transcriptOf(const InputText& in);

#endif  // RELJOIN_TESTS_SUPPORT_READ_WHOLE_H_
