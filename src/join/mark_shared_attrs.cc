/*
 * Plans a join from the two attribute lists: every pair is traced and matched block attributes are
 * struck out, the rest are listed for appending, then the key pairs are chosen.
 */
#include <string>

#include "join/join_steps.h"

JoinPlan markSharedAttrs(const Relation& result, const Relation& block) {
  JoinPlan plan;
  // Per block attribute: true while no result attribute has its name.
  std::vector<bool> appends(block.attrs.size(), true);
  for (const attr& g : result.attrs) {
    const std::string left = attrText(g);
    for (size_t h = 0; h < block.attrs.size(); ++h) {
      plan.trace.push_back(left + ' ' + attrText(block.attrs[h]));
      if (g == block.attrs[h]) {
        plan.shared = true;
        appends[h] = false;
      }
    }
  }
  for (size_t h = 0; h < block.attrs.size(); ++h) {
    if (appends[h]) plan.appended.push_back(static_cast<int32_t>(h));
  }
  for (size_t p = 0; p < result.attrs.size(); ++p) {
    // Searching from the back finds the last match: with block attributes A, B, A, a result
    // attribute A pairs with position 2.
    for (size_t h = block.attrs.size(); h-- > 0;) {
      if (block.attrs[h] == result.attrs[p]) {
        plan.leftKey.push_back(static_cast<int32_t>(p));
        plan.rightKey.push_back(static_cast<int32_t>(h));
        break;
      }
    }
  }
  return plan;
}
