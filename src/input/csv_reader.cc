#include "input/csv_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "input/clean_lines.h"
#include "input/csv_records.h"
#include "input/csv_split.h"
#include "input/csv_warnings.h"
#include "model/field_escape.h"
#include "platform/huge_allocator.h"
#include "platform/parallel_run.h"

namespace {

// Where the header starts: after a UTF-8 byte-order mark, if any.
size_t headerStart(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// Where the records end: before an empty line at the very end.
size_t recordsEnd(std::string_view text, size_t begin) {
  size_t end = text.size();
  if (end == begin || text[end - 1] != '\n') return end;
  size_t lineStart = end - 1;
  if (lineStart > begin && text[lineStart - 1] == '\r') --lineStart;
  const bool empty = lineStart == begin || text[lineStart - 1] == '\n';
  return empty ? lineStart : end;
}

// The header's names: its decoded fields.
std::vector<attr> namesOf(const CsvRecords& header) {
  std::vector<attr> attrs;
  if (header.parts.empty()) return attrs;
  const std::string_view fields(header.buffer.data(), header.parts.front().size);
  size_t from = 0;
  for (;;) {
    const size_t comma = fields.find(',', from);
    attr a;
    appendUnescaped(a.name, fields.substr(from, comma - from));
    attrs.push_back(std::move(a));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return attrs;
}

// The runs of the relation, built in file order from what each read of
// records gives: runs in place that meet are one run. With a block, the
// reads decode into windows of it at their own offsets from `base`, and
// each read taken is moved down to follow the one before, so that a file
// of decoded records is one run there. The texts taken never reach past
// where the next read starts, whose window lies there; where they would,
// the reads from there on keep their texts apart.
class RunList {
 public:
  RunList(std::string_view text, const std::shared_ptr<const void>& owner,
          std::shared_ptr<HugeArray<char>> block, size_t base)
      : text_(text), owner_(owner), block_(std::move(block)), base_(base) {}

  // Lends `records` the window of the block for a read from `begin` that
  // may write up to `end`; none without a block.
  void lend(CsvRecords& records, size_t begin, size_t end) const {
    if (block_ && together_)
      records.buffer.useWindow(block_->data() + (begin - base_), end - begin);
  }

  void take(CsvRecords& records) {
    std::shared_ptr<const void> buffer;
    const char* data = records.buffer.data();
    for (const CsvPart& part : records.parts) {
      if (part.inPlace) {
        add({text_.data() + part.begin, part.size, part.count, owner_});
        continue;
      }
      if (!buffer) {
        buffer = placed(records);
        data = records.buffer.data();
        if (buffer == block_) data = block_->data() + moved_;
      }
      add({data + part.begin, part.size, part.count, buffer});
    }
  }

  void appendTo(TupleList& tuples) const {
    for (const TupleRun& run : runs_) tuples.appendLines(run.bytes(), run.count, run.owner);
  }

 private:
  // Where the decoded texts of `records` stay: moved down the block after
  // those taken before, or in a block of their own.
  std::shared_ptr<const void> placed(CsvRecords& records) {
    if (!block_) return records.buffer.ownBlock();
    const size_t n = records.buffer.size();
    if (together_ && used_ + n <= records.reached - base_) {
      char* to = block_->data() + used_;
      if (to != records.buffer.data()) std::memmove(to, records.buffer.data(), n);
      moved_ = used_;
      used_ += n;
      return block_;
    }
    // The texts would reach past where the next read starts, into its
    // window: from here on the reads keep theirs apart, as without a block.
    together_ = false;
    records.buffer.leaveWindow();
    return records.buffer.ownBlock();
  }

  void add(const TupleRun& run) {
    if (!runs_.empty() && runs_.back().owner == run.owner &&
        runs_.back().data + runs_.back().size + 1 == run.data) {
      runs_.back().size += 1 + run.size;
      runs_.back().count += run.count;
      return;
    }
    runs_.push_back(run);
  }

  std::string_view text_;
  const std::shared_ptr<const void>& owner_;
  std::shared_ptr<HugeArray<char>> block_;
  size_t base_;
  std::vector<TupleRun> runs_;
  bool together_ = true;  // every text taken so far lies at the block's start, in order
  size_t used_ = 0;       // bytes of the block so taken
  size_t moved_ = 0;      // where the texts of the read being taken start in the block
};

// The bytes of a piece: a decoded piece's buffer of a few MiB is mapped
// with huge pages (platform/huge_allocator.h), whose first touch costs one
// fault per 2 MiB, so a large file is read in pieces of up to 8 MiB, and
// still at least four for each thread. Tests' small morsels make them tiny.
size_t pieceBytesOf(size_t bytes, const WorkerPool& pool) {
  if (pool.morselBytes() < WorkerPool::kMorselBytes) {
    return CleanLines::pieceBytesFor(pool.morselBytes());
  }
  constexpr size_t kLeast = size_t{1} << 20;
  constexpr size_t kMost = size_t{8} << 20;
  const size_t share = bytes / (4 * static_cast<size_t>(std::max(1, pool.threads())));
  return std::clamp(share, kLeast, kMost);
}

}  // namespace

CsvReadResult readCsvRelation(std::string_view text, const std::shared_ptr<const void>& owner,
                              std::string name, char delimiter, WorkerPool& pool,
                              InputWarnings& warnings, CsvLayout layout) {
  CsvReadResult result;
  Relation& relation = result.relation;
  relation.name = std::move(name);
  CsvWarnings notes(text, relation.name, warnings);
  const size_t begin = headerStart(text);
  const size_t end = recordsEnd(text, begin);
  if (begin == end) {
    notes.emptyFile(begin);
    return result;
  }
  const std::string_view records = text.substr(0, end);

  CsvRecords header;
  CsvRecordReader(records, delimiter, 0).read(begin, begin + 1, end, header);
  notes.records(header, 0);
  relation.attrs = namesOf(header);
  notes.header(relation.attrs, begin, delimiter);
  const size_t fields = relation.attrs.size();
  const CsvRecordReader reader(records, delimiter, fields);

  // The records are read a window of pieces at a time, each piece on a
  // thread of its own from a guessed start; where the file makes one piece
  // only, here in one read.
  const size_t bodyBegin = header.reached;
  const size_t pieceBytes = pieceBytesOf(end - bodyBegin, pool);
  const ParallelRun parallel = onThreadsOf(pool);
  std::optional<RecordStartGuesses> guesses;
  if (end - bodyBegin >= 2 * pieceBytes) {
    guesses.emplace(records, bodyBegin, end, pieceBytes, parallel);
  }
  // A file whose records open with a quote is read into one block, where
  // its decoded texts take no more room than their bytes in the file.
  std::shared_ptr<HugeArray<char>> block;
  if (layout == CsvLayout::kOneRun && bodyBegin < end && records[bodyBegin] == '"') {
    block = std::make_shared<HugeArray<char>>(end - bodyBegin);
  }
  RunList runs(text, owner, block, bodyBegin);
  const size_t windowPieces = std::max<size_t>(16, 8 * static_cast<size_t>(pool.threads()));
  std::vector<size_t> starts;
  std::vector<CsvRecords> pieces;
  auto readWindow = [&](size_t at) {
    const RecordStartGuesses::Window window = guesses->after(at, windowPieces, parallel);
    starts = window.starts;
    pieces.clear();
    pieces.resize(starts.size());
    parallel(starts.size(), [&](size_t i) {
      const size_t stop = i + 1 < starts.size() ? starts[i + 1] : window.end;
      // A record that runs far past its piece is left to the reading below.
      const size_t limit = end - stop > pieceBytes ? stop + pieceBytes : end;
      runs.lend(pieces[i], starts[i], stop);
      reader.read(starts[i], stop, limit, pieces[i]);
    });
  };

  // In order: a piece counts only where the records before it end at its
  // start. Elsewhere the guesses start again from there, the first of the
  // new window being that known start; after a piece that stopped short,
  // maybe at its first record, the records are read on here.
  size_t pos = bodyBegin;
  size_t next = 0;
  bool stoppedShort = false;
  // A window read from here that gave no piece starting here: the records
  // are read here instead, so that every turn of the loop moves on.
  bool windowRead = false;
  while (pos < end) {
    while (next < starts.size() && starts[next] < pos) ++next;
    const bool onGuess = next < starts.size() && starts[next] == pos;
    if (guesses && !stoppedShort && !onGuess && !windowRead) {
      readWindow(pos);
      windowRead = true;
      next = 0;
      continue;
    }
    windowRead = false;
    CsvRecords own;
    CsvRecords* piece = &own;
    if (onGuess && !stoppedShort) {
      piece = &pieces[next];
    } else {
      size_t after = next;
      while (after < starts.size() && starts[after] <= pos) ++after;
      const size_t stop = after < starts.size() ? starts[after] : end;
      runs.lend(own, pos, stop);
      reader.read(pos, stop, end, own);
    }
    // A piece that read no record (cut at its first, or one that holds
    // none) leaves the records from here to a read of their own.
    stoppedShort = piece != &own && (piece->cut || piece->reached == pos);
    notes.records(*piece, fields);
    result.quotedValues = result.quotedValues || piece->quotedValues;
    runs.take(*piece);
    pos = piece->reached;
  }
  runs.appendTo(relation.tuples);
  return result;
}
