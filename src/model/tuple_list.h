#ifndef RELJOIN_MODEL_TUPLE_LIST_H_
#define RELJOIN_MODEL_TUPLE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "model/ertek.h"
#include "platform/parallel_run.h"

// Tuple storage. Tuples are kept as text and never split into values:
//
// - a TupleRun is a run of tuple texts stored one after another, each but
//   the last followed by a line feed (no tuple text holds one). Clean lines
//   of the input are runs as they stand; other texts are copied into runs
//   of their own;
// - a TupleSegment is the tuples of one run passed through a list of
//   stages: a join result is described, not made, and its rows are made
//   only when they are written (join/pipeline.h);
// - a TupleList, the tuples of a relation, is a list of segments in order.
//
// A stage is plain data, here beside the runs it reads, because it says
// what a relation's tuples are; what making the rows needs beyond it (join
// indexes and the like) the join code builds from it
// (join/prepared_stages.h), so nothing here depends on the join code.

struct TupleRun {
  const char* data = nullptr;
  size_t size = 0;                    // bytes, without a line feed after the last text
  size_t count = 0;                   // tuple texts; 0 means no text at all
  std::shared_ptr<const void> owner;  // keeps the bytes alive

  std::string_view bytes() const { return std::string_view(data, size); }
};

// Each row, followed by "," and each tuple of `right`, in order.
struct ProductStage {
  TupleRun right;
};

// Each row, followed for every tuple of `right` whose fields at `rightKey`
// equal the row's at `leftKey` (pairwise), in order, by "," and each of that
// tuple's fields at `appended` (ascending; a position past its last field
// gives an empty field).
struct JoinStage {
  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  std::vector<int32_t> appended;
  TupleRun right;
};

// A stage never changes once made, so segments share it. `op` is what it
// does to each row.
struct Stage {
  std::variant<ProductStage, JoinStage> op;
};

struct TupleSegment {
  TupleRun base;
  std::vector<std::shared_ptr<const Stage>> stages;  // applied in order
};

// An ordered list of tuple texts with value semantics: copies are cheap and
// independent, since runs and stages never change once shared.
class TupleList {
 public:
  // Appends a copy of `text`, which holds no line feed.
  void append(TupleText text);
  // Appends the `count` texts of `lines`, separated by line feeds, without
  // copying; `owner` keeps their bytes alive.
  void appendLines(std::string_view lines, size_t count, const std::shared_ptr<const void>& owner);
  // Appends every tuple of `segment`, or of `other`.
  void appendSegment(TupleSegment segment);
  void appendList(const TupleList& other);
  void clear();

  const std::vector<TupleSegment>& segments() const { return segments_; }

 private:
  struct Chunk;
  std::vector<TupleSegment> segments_;
  std::shared_ptr<Chunk> chunk_;  // where append() copies texts to
};

// One run holding the texts of a stored list: the list's own run when it
// has one, else a copy of all its runs, in order, made through `parallel`
// (in pieces, so that the threads share the first touch of the copy's
// pages), or on the caller's thread.
TupleRun joinedRun(const TupleList& stored, const ParallelRun& parallel = {});

#endif  // RELJOIN_MODEL_TUPLE_LIST_H_
