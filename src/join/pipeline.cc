#include "join/pipeline.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "join/line_split.h"
#include "join/ordered_output.h"
#include "join/row_maker.h"
#include "platform/huge_allocator.h"

namespace {

// Morsels small enough that a product's rows, which are known in advance,
// stay within what one thread keeps.
size_t morselBytes(const TupleSegment& segment, const WorkerPool& pool) {
  size_t bytes = pool.morselBytes();
  for (const auto& stage : segment.stages) {
    if (const auto* product = std::get_if<ProductStage>(&stage->op)) {
      bytes /= std::max<size_t>(1, std::min(product->right.count, bytes));
    }
  }
  return std::max<size_t>(bytes, 1);
}

void writeSegment(const TupleSegment& segment, const PreparedStages& prepared, WorkerPool& pool,
                  const RowSink& sink, std::vector<RowMaker>& makers) {
  const TupleRun& base = segment.base;
  if (base.count == 0) return;
  if (segment.stages.empty()) {
    sink(base.bytes());
    sink("\n");
    return;
  }
  // Looked up once here, so that the threads only read them.
  std::vector<const PreparedStage*> stages;
  for (const auto& stage : segment.stages) stages.push_back(&prepared.of(*stage));
  const size_t bytes = morselBytes(segment, pool);
  const size_t morsels = stretchCount(base, bytes);
  // Tests make tiny morsels; their rows then take every path of the ordered
  // output too.
  const size_t spill = std::clamp<size_t>(pool.morselBytes() * 16, 64, OrderedOutput::kSpillBytes);
  OrderedOutput out(sink, 2 * static_cast<size_t>(pool.threads()) + 2, spill);
  pool.forEach(morsels, [&](int worker, size_t m) {
    try {
      out.waitToStart(m);
      makers[static_cast<size_t>(worker)].makeMorsel(stages, stretchLines(base, bytes, m), m, out);
    } catch (...) {
      out.abort();
      throw;
    }
  });
  std::vector<uint64_t> made(segment.stages.size(), 0);
  for (RowMaker& maker : makers) maker.takeMade(made);
  prepared.tally().record(segment, made);
}

// The texts in `lines`, which holds at least one.
size_t lineCount(std::string_view lines) {
  return 1 + static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
}

}  // namespace

void writeRows(const TupleList& list, const PreparedStages& prepared, WorkerPool& pool,
               const RowSink& sink) {
  // Checked before any row goes out, so that a fault of the caller's never
  // leaves part of a result written.
  if (!prepared.covers(list)) throw std::logic_error("rows asked of a stage not prepared");
  std::vector<RowMaker> makers(static_cast<size_t>(pool.threads()));
  for (const TupleSegment& segment : list.segments()) {
    writeSegment(segment, prepared, pool, sink, makers);
  }
}

TupleSegment storeSegment(const TupleSegment& segment, const PreparedStages& prepared,
                          WorkerPool& pool) {
  auto bytes = std::make_shared<ByteBuffer>();
  TupleList one;
  one.appendSegment(segment);
  writeRows(one, prepared, pool,
            [&](std::string_view rows) { bytes->append(rows.data(), rows.size()); });
  TupleSegment stored;
  if (bytes->empty()) return stored;
  bytes->pop_back();  // the line feed after the last row
  stored.base.count = lineCount(*bytes);
  stored.base.data = bytes->data();
  stored.base.size = bytes->size();
  stored.base.owner = std::move(bytes);
  return stored;
}

TupleList withStage(const TupleList& left, const std::shared_ptr<const Stage>& stage,
                    WorkerPool& pool, PreparedStages& prepared) {
  // The segments stored first mostly share their stages: prepared together,
  // each stage is prepared once.
  TupleList full;
  for (const TupleSegment& segment : left.segments()) {
    if (segment.base.count > 0 && segment.stages.size() >= kMaxStages) full.appendSegment(segment);
  }
  prepared.add(full, pool);
  TupleList out;
  for (const TupleSegment& segment : left.segments()) {
    if (segment.base.count == 0) continue;
    TupleSegment extended;
    if (segment.stages.size() >= kMaxStages) {
      extended = storeSegment(segment, prepared, pool);
      if (extended.base.count == 0) continue;
    } else {
      extended = segment;
    }
    extended.stages.push_back(stage);
    out.appendSegment(std::move(extended));
  }
  return out;
}

std::vector<std::string> collectTuples(const TupleList& list, WorkerPool& pool) {
  std::string all;
  writeRows(list, prepareStages(list, pool), pool,
            [&](std::string_view rows) { all.append(rows); });
  std::vector<std::string> tuples;
  size_t begin = 0;
  for (size_t nl = all.find('\n'); nl != std::string::npos; nl = all.find('\n', begin)) {
    tuples.push_back(all.substr(begin, nl - begin));
    begin = nl + 1;
  }
  return tuples;
}
