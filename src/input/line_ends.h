#ifndef RELJOIN_INPUT_LINE_ENDS_H_
#define RELJOIN_INPUT_LINE_ENDS_H_

#include <string>

// Text-mode reading: each carriage return directly followed by a line feed
// becomes that line feed; any other carriage return stays as it is.
void foldLineEnds(std::string& bytes);

#endif  // RELJOIN_INPUT_LINE_ENDS_H_
