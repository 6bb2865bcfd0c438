#ifndef RELJOIN_INPUT_LINE_ENDS_H_
#define RELJOIN_INPUT_LINE_ENDS_H_

#include <cstddef>
#include <string>

#include "platform/huge_allocator.h"
#include "platform/input_file.h"

// Text-mode reading: each carriage return directly followed by a line feed
// becomes that line feed; any other carriage return stays as it is.
void foldLineEnds(std::string& bytes);
void foldLineEnds(ByteBuffer& bytes);

// The same on `n` bytes at `data`, in place; returns the new length.
size_t foldLineEnds(char* data, size_t n);

// The same, in pieces on the threads of `parallel`: each piece is searched
// and folded on its own, then the pieces move together, which only an input
// with carriage returns needs.
size_t foldLineEnds(char* data, size_t n, const ParallelRun& parallel);

#endif  // RELJOIN_INPUT_LINE_ENDS_H_
