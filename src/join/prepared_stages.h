#ifndef RELJOIN_JOIN_PREPARED_STAGES_H_
#define RELJOIN_JOIN_PREPARED_STAGES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "join/join_index.h"
#include "join/key_fields.h"
#include "join/row_tally.h"
#include "model/tuple_list.h"
#include "pool/worker_pool.h"

// What making rows needs of a stage (model/tuple_list.h) beyond the stage
// itself: built once from it, before any row reaches it, and only read from
// then on, by every thread.

// A product stage: each right tuple with its "," in front, one after
// another, the tail that each row gains from it; tailEnds[i] is where tuple
// i's tail ends, tailFields[i] the fields that it adds (its commas).
struct PreparedProduct {
  std::string tails;
  std::vector<size_t> tailEnds;
  std::vector<size_t> tailFields;
};

// A join stage: the index of its right run, in one part, or in several when
// the texts exceed what one index holds: each part indexes the next stretch
// of the run, so looking a key up in each part in turn finds its tuples in
// the run's order.
struct PreparedJoin {
  // Copies of the stage's, so that making rows reads this alone.
  std::vector<int32_t> leftKey;
  KeyFields leftFields;  // leftKey, read in one pass over a row's fields
  std::vector<int32_t> appended;
  // True when the appended fields are consecutive and not the first: then a
  // tuple that has them all holds them, with their commas, as one piece.
  bool appendedInOnePiece = false;
  std::vector<std::shared_ptr<const JoinIndex>> parts;
};

using PreparedStage = std::variant<PreparedProduct, PreparedJoin>;

// The prepared form of stages, found by the stage. A value: copies share
// what they hold, which never changes.
class PreparedStages {
 public:
  // Prepares, on `pool`'s threads, each stage of `list` that has rows to
  // take and is not prepared yet. Throws std::length_error when a join's
  // right run is more than its index can hold.
  void add(const TupleList& list, WorkerPool& pool);
  // True when every stage of `list` that has rows to take is prepared.
  bool covers(const TupleList& list) const;
  // Forgets every stage that no segment of `list` passes through.
  void keepOnly(const TupleList& list);
  // The prepared form of `stage`. Asking for one that is not prepared is a
  // fault of the program, not of its input: std::logic_error.
  const PreparedStage& of(const Stage& stage) const;
  // Where the rows made through these stages are counted. Counting changes
  // nothing that making rows reads, so it is open to every holder; copies
  // share it, and keepOnly() keeps it.
  RowTally& tally() const { return *tally_; }

 private:
  struct Entry {
    std::shared_ptr<const Stage> stage;  // keeps the key alive, so never reused
    std::shared_ptr<const PreparedStage> prepared;
  };
  std::unordered_map<const Stage*, Entry> stages_;
  std::shared_ptr<RowTally> tally_ = std::make_shared<RowTally>();
};

// Every stage of `list` that has rows to take, prepared on `pool`'s threads.
PreparedStages prepareStages(const TupleList& list, WorkerPool& pool);

#endif  // RELJOIN_JOIN_PREPARED_STAGES_H_
