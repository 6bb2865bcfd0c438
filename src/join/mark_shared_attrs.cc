/*
 * Plans a join by matching attribute names: equal names become key pairs, and block attributes
 * whose name the result lacks are appended. The plan holds positions, so it fits only the
 * attribute lists it was made from.
 */
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "join/join_steps.h"

JoinPlan markSharedAttrs(const Relation& result, const Relation& block) {
  // Names are looked up rather than compared pair by pair, so that the
  // plan costs the two sides' attributes added, not multiplied.
  std::unordered_map<std::string_view, int32_t> lastOfName;  // in the block
  lastOfName.reserve(block.attrs.size());
  for (size_t h = 0; h < block.attrs.size(); ++h) {
    // Overwriting makes a repeated name keep its last position: block names a, b, a leave a at 2.
    lastOfName[block.attrs[h].name] = static_cast<int32_t>(h);
  }
  std::unordered_set<std::string_view> resultNames;
  resultNames.reserve(result.attrs.size());
  JoinPlan plan;
  for (size_t p = 0; p < result.attrs.size(); ++p) {
    const std::string& name = result.attrs[p].name;
    resultNames.insert(name);
    const auto last = lastOfName.find(name);
    if (last == lastOfName.end()) continue;
    // Both vectors grow together, so entry i of one pairs with entry i of the other.
    plan.leftKey.push_back(static_cast<int32_t>(p));
    plan.rightKey.push_back(last->second);
  }
  plan.shared = !plan.leftKey.empty();
  for (size_t h = 0; h < block.attrs.size(); ++h) {
    if (resultNames.count(block.attrs[h].name) == 0) {
      // Positions go in ascending, as the single pass that copies appended fields out of a text
      // needs.
      plan.appended.push_back(static_cast<int32_t>(h));
    }
  }
  return plan;
}

void writePairTrace(const Relation& result, const Relation& block, std::ostream& out) {
  std::vector<std::string> right;
  right.reserve(block.attrs.size());
  for (const attr& h : block.attrs) right.push_back(attrText(h));
  std::string line;
  for (const attr& g : result.attrs) {
    const std::string left = attrText(g);
    for (const std::string& r : right) {
      line.assign(left).append(1, ' ').append(r);
      out << line << std::endl;
    }
  }
}
