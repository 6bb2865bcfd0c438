#include <string>

#include "join/join_steps.h"

namespace {
std::string traceLine(const attr& g, const attr& h) {
  return g.name + ' ' + g.type + ' ' + h.name + ' ' + h.type;
}
}  // namespace

JoinPlan markSharedAttrs(const Relation& result, const Relation& block) {
  JoinPlan plan;
  plan.carry.assign(block.attrs.size(), true);
  for (const attr& g : result.attrs) {
    for (size_t h = 0; h < block.attrs.size(); ++h) {
      plan.trace.push_back(traceLine(g, block.attrs[h]));
      if (g == block.attrs[h]) {
        plan.shared = true;
        plan.carry[h] = false;
      }
    }
  }
  for (size_t h = 0; h < block.attrs.size(); ++h) {
    if (plan.carry[h]) plan.carried.push_back(static_cast<int32_t>(h));
  }
  for (size_t p = 0; p < result.attrs.size(); ++p) {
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
