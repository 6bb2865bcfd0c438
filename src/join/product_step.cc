#include "join/join_steps.h"

#include <memory>

#include "join/tuple_stream.h"

void productStep(Relation& result, const Relation& block, Relation& work) {
  work.attrs = result.attrs;
  work.attrs.insert(work.attrs.end(), block.attrs.begin(), block.attrs.end());

  std::shared_ptr<const TuplePart> left = asSinglePart(result.tuples);
  if (!left) return;
  TupleList blockTuples = block.tuples;
  std::shared_ptr<const TuplePart> right = asStoredPart(blockTuples);
  if (!right) return;
  auto part = std::make_shared<TuplePart>();
  part->kind = TuplePart::Kind::kProduct;
  part->depth = left->depth + 1;
  part->left = std::move(left);
  part->right = std::move(right);
  work.tuples.appendPart(std::move(part));
}
