#include "join/tuple_stream.h"

#include <algorithm>
#include <utility>

#include "join/fields.h"
#include "join/join_index.h"

namespace {

// Walks one part depth first: for each tuple of the stored base, the row is
// extended stage by stage, so rows come out in exactly the order in which
// nested loops over the stages would make them.
class PartWalker {
 public:
  PartWalker(const TuplePart& top, RowSink sink, void* context) : sink_(sink), context_(context) {
    for (const TuplePart* p = &top; p != nullptr; p = p->left.get()) stages_.push_back(p);
    // stages_[0] is the stored base, the rest in the order they apply.
    std::reverse(stages_.begin(), stages_.end());
    keyValues_.resize(stages_.size());
    for (size_t s = 1; s < stages_.size(); ++s) keyValues_[s].resize(stages_[s]->leftKey.size());
  }

  void run() {
    const TuplePart& base = *stages_[0];
    if (stages_.size() == 1) {
      for (TupleText t : base.texts) sink_(context_, t);
      return;
    }
    for (TupleText t : base.texts) {
      row_.assign(t.data(), t.size());
      starts_.clear();
      appendFieldStarts(t, 0, starts_);
      descend(1);
    }
  }

 private:
  void descend(size_t s) {
    if (s == stages_.size()) {
      sink_(context_, row_);
      return;
    }
    const TuplePart& stage = *stages_[s];
    const size_t rowLen = row_.size();
    const size_t fieldCount = starts_.size();
    const std::vector<TupleText>& right = stage.right->texts;
    if (stage.kind == TuplePart::Kind::kProduct) {
      for (TupleText r : right) {
        row_.push_back(',');
        appendFieldStarts(r, row_.size(), starts_);
        row_.append(r.data(), r.size());
        descend(s + 1);
        row_.resize(rowLen);
        starts_.resize(fieldCount);
      }
      return;
    }
    std::vector<std::string_view>& values = keyValues_[s];
    // Key values view row_, which is not touched until the lookup is done.
    for (size_t k = 0; k < values.size(); ++k) values[k] = fieldAt(row_, starts_, stage.leftKey[k]);
    // Built on the first probe, so a join whose left side is empty never
    // pays for indexing its right side.
    if (!stage.index) stage.index = std::make_shared<JoinIndex>(*stage.right, stage.rightKey);
    const JoinIndex& index = *stage.index;
    for (uint32_t i = index.find(JoinIndex::keyHash(values), values); i != JoinIndex::kNone;
         i = index.next(i)) {
      appendCarried(right[i], stage.carried);
      descend(s + 1);
      row_.resize(rowLen);
      starts_.resize(fieldCount);
    }
  }

  // Appends "," and field k of `r` for each k of `carried` (ascending); a
  // position past r's last field adds an empty field.
  void appendCarried(TupleText r, const std::vector<int32_t>& carried) {
    size_t c = 0;
    int32_t field = 0;
    size_t pos = 0;
    while (c < carried.size() && pos <= r.size()) {
      size_t end = r.find(',', pos);
      if (end == std::string_view::npos) end = r.size();
      if (field == carried[c]) {
        row_.push_back(',');
        starts_.push_back(row_.size());
        row_.append(r.data() + pos, end - pos);
        ++c;
      }
      ++field;
      pos = end + 1;
    }
    for (; c < carried.size(); ++c) {
      row_.push_back(',');
      starts_.push_back(row_.size());
    }
  }

  RowSink sink_;
  void* context_;
  std::vector<const TuplePart*> stages_;
  std::vector<std::vector<std::string_view>> keyValues_;
  std::string row_;
  std::vector<size_t> starts_;
};

void storeRow(void* context, std::string_view row) {
  TuplePart& part = *static_cast<TuplePart*>(context);
  part.texts.push_back(part.arena.store(row));
}

void collectRow(void* context, std::string_view row) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(row);
}

// The tuples of `list` in one new stored part.
std::shared_ptr<TuplePart> store(const TupleList& list) {
  auto part = std::make_shared<TuplePart>();
  forEachTuple(list, storeRow, part.get());
  return part;
}

}  // namespace

void forEachTuple(const TupleList& list, RowSink sink, void* context) {
  for (const auto& part : list.parts()) PartWalker(*part, sink, context).run();
}

std::vector<std::string> collectTuples(const TupleList& list) {
  std::vector<std::string> rows;
  forEachTuple(list, collectRow, &rows);
  return rows;
}

std::shared_ptr<const TuplePart> asSinglePart(TupleList& list) {
  const auto& parts = list.parts();
  if (parts.empty()) return nullptr;
  if (parts.size() == 1 && parts[0]->depth < kMaxPendingDepth) return parts[0];
  std::shared_ptr<const TuplePart> stored = store(list);
  list.clear();
  list.appendPart(stored);
  return stored;
}

std::shared_ptr<const TuplePart> asStoredPart(TupleList& list) {
  const auto& parts = list.parts();
  if (parts.empty()) return nullptr;
  if (parts.size() == 1 && parts[0]->kind == TuplePart::Kind::kStored) return parts[0];
  std::shared_ptr<const TuplePart> stored = store(list);
  list.clear();
  list.appendPart(stored);
  return stored;
}
