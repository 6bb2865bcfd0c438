#ifndef RELJOIN_JOIN_ROW_MAKER_H_
#define RELJOIN_JOIN_ROW_MAKER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "join/ordered_output.h"
#include "join/prepared_stages.h"
#include "join/row_buffer.h"

// One thread's machinery for taking morsels of a segment through its
// prepared stages. Each stage passes its rows on in order, a batch at a time, so
// rows come out exactly as nested loops over the stages would make them,
// while a join looks up a whole batch of keys at once, fetching slots and
// tuples before it needs them.
class RowMaker {
 public:
  RowMaker();
  ~RowMaker();
  RowMaker(RowMaker&&) noexcept;
  RowMaker& operator=(RowMaker&&) noexcept;
  RowMaker(const RowMaker&) = delete;
  RowMaker& operator=(const RowMaker&) = delete;

  // Makes the rows of `lines` (texts of a segment's run) into rows_, passing
  // them through `stages` (the segment's, prepared, in order, at least one),
  // and hands them to `out` as morsel m as they pile up.
  void makeMorsel(const std::vector<const PreparedStage*>& stages, std::string_view lines, size_t m,
                  OrderedOutput& out);

  // Adds to made[s] the rows that stage s made since the last call, for
  // each s below made.size(), and starts counting again from 0.
  void takeMade(std::vector<uint64_t>& made);

 private:
  class Batch;
  // A row as the stages pass it on: what its stage appended (or, for a text
  // of the segment's run, the text itself) and the row it was appended to.
  // Its bytes are copied once, after the last stage; until then a row is
  // these few words, whose fields tell in which piece a later key lies.
  struct Row {
    const Row* head;   // nullptr for a text of the run
    const char* tail;  // the appended bytes: empty, or "," and fields
    size_t tailSize;
    size_t size;    // bytes of the whole row
    size_t fields;  // fields of the whole row
  };
  struct Scratch {
    std::vector<std::string_view> values;  // key values, row by row
    std::vector<uint32_t> hashes;
    std::vector<size_t> candidates;  // slots, part by part
    std::vector<const Row*> pieces;  // one row's, last first
    RowBuffer tail;
  };

  // Rows made by stage s go on to stage s+1, or out after the last stage.
  // `tail` holds `tailFields` fields; `owned` says that its bytes are
  // scratch, to be kept by the batch.
  void emit(size_t s, const Row& head, std::string_view tail, size_t tailFields, bool owned);
  // emit() for a stage before the last, and for the last.
  void keep(size_t s, const Row& head, std::string_view tail, size_t tailFields, bool owned);
  void write(const Row& head, std::string_view tail);

  void pass(size_t s);

  // Stage s takes `n` rows (n <= kBatchRows), then passes on what it made.
  void feed(size_t s, const Row* rows, size_t n);

  // The appended fields of each text of the key `values` (whose hash is
  // `hash`, first held at slot `candidate`), after `row`, to
  // out(row, tail, owned).
  template <class Out>
  void emitMatches(size_t s, const PreparedJoin& join, const Row& row, const JoinIndex& index,
                   size_t candidate, uint32_t hash, const std::string_view* values, Out&& out);

  void probe(size_t s, const PreparedJoin& join, const Row* rows, size_t n);

  const PreparedStage* const* stages_ = nullptr;
  size_t stageCount_ = 0;
  OrderedOutput* out_ = nullptr;
  size_t spillBytes_ = 0;
  size_t morsel_ = 0;
  std::vector<Row> baseRows_;
  std::vector<Batch> batches_;  // batches_[s]: rows made by stage s, not yet passed on
  std::vector<Scratch> scratch_;
  std::vector<uint64_t> made_;  // made_[s]: rows that stage s made
  RowBuffer rows_;
};

#endif  // RELJOIN_JOIN_ROW_MAKER_H_
