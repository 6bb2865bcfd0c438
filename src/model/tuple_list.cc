#include "model/tuple_list.h"

#include <utility>

TuplePart& TupleList::storedTail() {
  // The last part may grow in place only while this list is its sole owner;
  // otherwise a copy of the list would see the change.
  if (!parts_.empty() && parts_.back()->kind == TuplePart::Kind::kStored &&
      parts_.back().use_count() == 1) {
    return const_cast<TuplePart&>(*parts_.back());
  }
  auto part = std::make_shared<TuplePart>();
  TuplePart& ref = *part;
  parts_.push_back(std::move(part));
  return ref;
}

void TupleList::append(TupleText text) {
  TuplePart& part = storedTail();
  part.texts.push_back(part.arena.store(text));
}

void TupleList::appendShared(TupleText text, const std::shared_ptr<const void>& owner) {
  TuplePart& part = storedTail();
  if (part.owners.empty() || part.owners.back() != owner) part.owners.push_back(owner);
  part.texts.push_back(text);
}

void TupleList::appendLines(std::string_view lines, size_t count,
                            const std::shared_ptr<const void>& owner) {
  if (count == 0) return;
  auto part = std::make_shared<TuplePart>();
  part->kind = TuplePart::Kind::kLines;
  part->lines = lines;
  part->lineCount = count;
  part->owners.push_back(owner);
  parts_.push_back(std::move(part));
}

void TupleList::appendPart(std::shared_ptr<const TuplePart> part) {
  if (part) parts_.push_back(std::move(part));
}
