#ifndef RELJOIN_JOIN_PIPELINE_H_
#define RELJOIN_JOIN_PIPELINE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "join/prepared_stages.h"
#include "join/row_buffer.h"
#include "model/tuple_list.h"
#include "pool/worker_pool.h"

// Making the rows of a tuple list: the path of a row, and the words for it
// (run, segment, stage, morsel, ...), are in join/README.md.
//
// Each segment's run is cut into morsels; each thread takes the next morsel
// through every stage of the segment into rows of its own, and the rows go
// out in morsel order (join/ordered_output.h), so the bytes are the same for
// every number of threads.

// Stages a segment may have; joining more onto it stores it first, which
// bounds the scratch each thread keeps per stage.
constexpr size_t kMaxStages = 32;

// Hands every tuple of `list`, in order, each followed by a line feed, to
// `sink`, in pieces of whole rows. `sink` is called by one thread at a time.
// `prepared` must cover `list` (PreparedStages::covers): stages are prepared
// beforehand, so that other work may overlap their preparing. A list it
// does not cover is a fault of the caller's: std::logic_error, before any
// row goes out.
void writeRows(const TupleList& list, const PreparedStages& prepared, WorkerPool& pool,
               const RowSink& sink);

// The tuples of `segment`, made and stored as a plain run; `prepared` as
// for writeRows.
TupleSegment storeSegment(const TupleSegment& segment, const PreparedStages& prepared,
                          WorkerPool& pool);

// The tuples of `left`, each passed through `stage`, in order: every segment
// of `left` gains the stage. A segment that has kMaxStages already is made
// and stored first, on `pool`'s threads; nothing else is made. The stages
// that storing needs are looked up in, and added to, `prepared`, so that a
// chain of steps prepares each stage once.
TupleList withStage(const TupleList& left, const std::shared_ptr<const Stage>& stage,
                    WorkerPool& pool, PreparedStages& prepared);

// Every tuple of `list` as its own string, its stages prepared here: for
// tests and small lists.
std::vector<std::string> collectTuples(const TupleList& list, WorkerPool& pool);

#endif  // RELJOIN_JOIN_PIPELINE_H_
