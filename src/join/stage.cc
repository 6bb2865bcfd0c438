/*
 * Sets up product and join steps: comma-prefixed right tuples with their end offsets, or key and
 * carried positions.
 */
#include "join/stage.h"

#include "join/line_split.h"

ProductStage::ProductStage(const TupleRun& right) : right(right) {
  if (right.count == 0) return;
  forEachLine(right.bytes(), [this](TupleText t) {
    tails.push_back(',');
    tails.append(t.data(), t.size());
    tailEnds.push_back(tails.size());
  });
}

JoinStage::JoinStage(const JoinPlan& plan, const TupleRun& right)
    : leftKey(plan.leftKey), rightKey(plan.rightKey), carried(plan.carried), right(right) {
  // Positions 2,3 form one piece; 2,4 do not, nor do 0,1, because field 0 has no comma before it.
  carriedInOnePiece = !carried.empty() && carried.front() > 0;
  for (size_t c = 1; c < carried.size(); ++c) {
    carriedInOnePiece = carriedInOnePiece && carried[c] == carried[c - 1] + 1;
  }
}
