#include "join/join_chain.h"

#include "join/join_steps.h"

void evaluateJoinChain(const std::vector<std::string>& queryList,
                       const std::vector<Relation>& relations, Relation& result, Relation& work,
                       std::ostream& console, std::ostream& /*diag*/) {
  if (queryList.empty()) return;

  for (const Relation& block : relations) {
    if (block.name == queryList[0]) {
      result = block;
      work.Clear();
      break;
    }
  }

  for (size_t i = 1; i < queryList.size(); ++i) {
    work.Clear();
    work.attrs = result.attrs;
    // Every block of the name is a candidate, wherever it stands in the file.
    for (const Relation& block : relations) {
      if (block.name != queryList[i]) continue;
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
    result = work;
  }
}
