#include "join/join_steps.h"

#include <memory>

#include "join/tuple_stream.h"

void naturalJoinStep(Relation& result, const Relation& block, Relation& work) {
  work.attrs = result.attrs;
  std::vector<int32_t> carried;
  for (size_t h = 0; h < block.attrs.size(); ++h) {
    if (block.attrs[h].carry) {
      work.attrs.push_back(block.attrs[h]);
      carried.push_back(static_cast<int32_t>(h));
    }
  }
  work.tuples.clear();

  // Each attribute of result that some block attribute names is compared
  // with the last block attribute of that name; a pair must agree on all.
  std::vector<int32_t> leftKey;
  std::vector<int32_t> rightKey;
  for (size_t p = 0; p < result.attrs.size(); ++p) {
    for (size_t h = block.attrs.size(); h-- > 0;) {
      if (block.attrs[h] == result.attrs[p]) {
        leftKey.push_back(static_cast<int32_t>(p));
        rightKey.push_back(static_cast<int32_t>(h));
        break;
      }
    }
  }

  // An empty left side makes nothing, whatever the block holds.
  std::shared_ptr<const TuplePart> left = asSinglePart(result.tuples);
  TupleList blockTuples = block.tuples;
  std::shared_ptr<const TuplePart> right = left ? asBasePart(blockTuples) : nullptr;
  if (left && right) {
    auto part = std::make_shared<TuplePart>();
    part->kind = TuplePart::Kind::kJoin;
    part->depth = left->depth + 1;
    part->left = std::move(left);
    part->right = std::move(right);
    part->leftKey = std::move(leftKey);
    part->rightKey = std::move(rightKey);
    part->carried = std::move(carried);
    work.tuples.appendPart(std::move(part));
  }
  result = work;
}
