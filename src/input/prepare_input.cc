#include "input/prepare_input.h"

#include <memory>
#include <new>

#include "input/clean_lines.h"
#include "input/line_ends.h"
#include "platform/huge_allocator.h"
#include "platform/parallel_run.h"
#include "platform/test_knobs.h"

InputText prepareInput(InputBytes& bytes, WorkerPool& pool,
                       std::optional<RunStats::Phase>* reading) {
  const ParallelRun parallel = onThreadsOf(pool);
  const auto makeWritable = [&bytes] {
    // The system would not commit the memory that the folded pages take.
    if (bytes.makeWritable && !bytes.makeWritable()) throw std::bad_alloc();
  };
  // The folding's pieces are the line scan's, so the tests' tiny morsels
  // cut a small input into many of both.
  const size_t pieceBytes = CleanLines::pieceBytesFor(pool.morselBytes());
  bytes.size = foldLineEnds(bytes.data, bytes.size, parallel, pieceBytes, makeWritable);
  if (reading != nullptr) reading->reset();
  passTestStep("line scan");
  InputText text(bytes.owner, std::string_view(bytes.data, bytes.size));
  // Worth threads only when the input makes several pieces.
  if (text.text().size() >= 2 * pieceBytes) {
    RunStats::Phase phase("line scan");
    text.setCleanLines(CleanLines(text.text(), pieceBytes, parallel));
  }
  return text;
}

InputText prepareInput(std::string_view raw, WorkerPool& pool) {
  auto copy = std::make_shared<ByteBuffer>(raw.begin(), raw.end());
  InputBytes bytes;
  bytes.data = copy->data();
  bytes.size = copy->size();
  bytes.owner = std::move(copy);
  return prepareInput(bytes, pool);
}
