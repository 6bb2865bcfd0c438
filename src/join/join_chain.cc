#include "join/join_chain.h"

#include <utility>

#include "join/join_steps.h"

Relation evaluateJoinChain(const std::vector<std::string>& queryList,
                           const std::vector<Relation>& relations, WorkerPool& pool,
                           std::ostream& console, PreparedStages& prepared) {
  Relation result;
  if (queryList.empty()) return result;

  for (const Relation& block : relations) {
    if (block.name == queryList[0]) {
      result = block;
      break;
    }
  }

  for (size_t i = 1; i < queryList.size(); ++i) {
    // The result once this entry's blocks are in: its attributes alone when
    // no block has the name.
    Relation next;
    next.attrs = result.attrs;
    // Every block of the name is a candidate, wherever it stands in the file.
    for (const Relation& block : relations) {
      if (block.name != queryList[i]) continue;
      JoinPlan plan = markSharedAttrs(result, block);
      for (const std::string& line : plan.trace) console << line << std::endl;
      if (plan.shared) {
        // A join starts from the result so far and becomes it at once: a
        // further block of the name is compared with, and joined to, this.
        // What earlier products of the name made is dropped.
        result = naturalJoinStep(result, block, plan, pool, &prepared);
        next = result;
      } else {
        // A product does not: every product of the name starts from the
        // same result, and its tuples follow those made before.
        Relation product = productStep(result, block, pool, &prepared);
        next.attrs = std::move(product.attrs);
        next.tuples.appendList(product.tuples);
      }
    }
    result = std::move(next);
    // A stage that no tuple of the result passes through any more is never
    // needed again; its index would only take memory.
    prepared.keepOnly(result.tuples);
  }
  return result;
}
