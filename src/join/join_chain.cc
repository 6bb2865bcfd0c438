#include "join/join_chain.h"

#include "join/join_steps.h"

namespace {

void warnNoRelation(const std::string& name, std::ostream& diag) {
  diag << "reljoin: warning: no relation named '" << name << "'" << std::endl;
}

}  // namespace

void evaluateJoinChain(const std::vector<std::string>& queryList,
                       const std::vector<Relation>& relations, Relation& result, Relation& work,
                       std::ostream& console, std::ostream& diag) {
  if (queryList.empty()) return;

  bool found = false;
  for (const Relation& block : relations) {
    if (block.name == queryList[0]) {
      result = block;
      work.Clear();
      found = true;
      break;
    }
  }
  if (!found) warnNoRelation(queryList[0], diag);

  for (size_t i = 1; i < queryList.size(); ++i) {
    work.Clear();
    work.attrs = result.attrs;
    found = false;
    // Every block of the name is a candidate, wherever it stands in the file.
    for (const Relation& block : relations) {
      if (block.name != queryList[i]) continue;
      found = true;
      JoinPlan plan = markSharedAttrs(result, block);
      for (const std::string& line : plan.trace) console << line << std::endl;
      if (plan.shared) {
        // A join starts from the result so far and becomes it at once: a
        // further block of the name is compared with, and joined to, this.
        work = naturalJoinStep(result, block, plan);
        result = work;
      } else {
        productStep(result, block, work);
      }
    }
    if (!found) warnNoRelation(queryList[i], diag);
    result = work;
  }
}
