#ifndef RELJOIN_INPUT_LINE_ENDS_H_
#define RELJOIN_INPUT_LINE_ENDS_H_

#include <cstddef>
#include <functional>
#include <string>

#include "platform/huge_allocator.h"
#include "platform/parallel_run.h"

// Text-mode reading: each carriage return directly followed by a line feed
// becomes that line feed; any other carriage return stays as it is.
void foldLineEnds(std::string& bytes);
void foldLineEnds(ByteBuffer& bytes);

// The same on `n` bytes at `data`, in place; returns the new length.
size_t foldLineEnds(char* data, size_t n);

// Bytes that one task of the fold below searches and folds; public so that
// the tests can put line ends across the boundaries of the pieces.
constexpr size_t kLineEndPieceBytes = size_t{1} << 20;

// The same, in pieces of `pieceBytes` (at least 1) on the threads of
// `parallel`: each piece is searched and folded on its own, then the pieces
// move together, which only an input with carriage returns needs. The bytes
// do not depend on the piece size; the tests' tiny morsels make tiny pieces
// (input/prepare_input.h), so that small inputs cross their boundaries.
// Writes no byte where no line end folds, and calls `beforeWriting` (when
// set) once before the first, so that a mapped input becomes writable only
// then.
size_t foldLineEnds(char* data, size_t n, const ParallelRun& parallel,
                    size_t pieceBytes = kLineEndPieceBytes,
                    const std::function<void()>& beforeWriting = {});

#endif  // RELJOIN_INPUT_LINE_ENDS_H_
