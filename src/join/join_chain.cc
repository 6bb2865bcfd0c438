#include "join/join_chain.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "join/join_steps.h"
#include "model/name_likeness.h"

namespace {

uint64_t tupleCount(const TupleList& block) {
  uint64_t count = 0;
  for (const TupleSegment& segment : block.segments()) count += segment.base.count;
  return count;
}

// Adds the names of the result attributes that `plan` compares, each once.
void addShared(const Relation& result, const JoinPlan& plan, std::vector<std::string>& shared) {
  for (int32_t p : plan.leftKey) {
    const std::string& name = result.attrs[static_cast<size_t>(p)].name;
    if (std::find(shared.begin(), shared.end(), name) == shared.end()) shared.push_back(name);
  }
}

// The blocks of each name that the query holds, in file order. Only the
// query's names are looked up, so that neither a long query nor many blocks
// costs more than one pass over each.
using BlocksByName = std::unordered_map<std::string_view, std::vector<const Relation*>>;

BlocksByName blocksOfEntries(const std::vector<std::string>& queryList,
                             const std::vector<Relation>& relations) {
  BlocksByName blocksNamed;
  for (const std::string& entry : queryList) blocksNamed[entry];
  for (const Relation& block : relations) {
    auto named = blocksNamed.find(block.name);
    if (named != blocksNamed.end()) named->second.push_back(&block);
  }
  return blocksNamed;
}

// The right side of the join that made `joined`, as the stage holds it: the
// block's tuples in one run, so that the block's own runs need not outlive
// the chain. `block` where the join made no stage.
TupleList rightOfJoin(const TupleList& joined, const TupleList& block) {
  if (joined.segments().empty() || joined.segments().front().stages.empty()) return block;
  const Stage& stage = *joined.segments().front().stages.back();
  const JoinStage* join = std::get_if<JoinStage>(&stage.op);
  if (join == nullptr) return block;
  TupleList right;
  right.appendLines(join->right.bytes(), join->right.count, join->right.owner);
  return right;
}

// The blocks of each entry, by pointer: a long query that names one
// relation over and over shares the one list of its blocks.
using EntryBlocks = std::vector<const std::vector<const Relation*>*>;

// Writes the pair trace lines to `console`, where there is one.
ChainResult chainOver(const EntryBlocks& entries, WorkerPool& pool, std::ostream* console);

}  // namespace

ChainResult evaluateJoinChain(const std::vector<std::string>& queryList,
                              const std::vector<Relation>& relations, WorkerPool& pool,
                              std::ostream& console) {
  const BlocksByName blocksNamed = blocksOfEntries(queryList, relations);
  EntryBlocks entries;
  entries.reserve(queryList.size());
  for (const std::string& entry : queryList) entries.push_back(&blocksNamed.at(entry));
  return chainOver(entries, pool, &console);
}

ChainResult evaluateJoinChain(const std::vector<std::vector<const Relation*>>& entries,
                              WorkerPool& pool) {
  EntryBlocks pointers;
  pointers.reserve(entries.size());
  for (const std::vector<const Relation*>& entry : entries) pointers.push_back(&entry);
  return chainOver(pointers, pool, nullptr);
}

namespace {

ChainResult chainOver(const EntryBlocks& entries, WorkerPool& pool, std::ostream* console) {
  ChainResult chain;
  if (entries.empty()) return chain;
  Relation& result = chain.relation;
  PreparedStages& prepared = chain.prepared;

  const std::vector<const Relation*>& first = *entries[0];
  if (!first.empty()) result = *first.front();
  RowTally& tally = prepared.tally();
  RowTally::ListId before = tally.watch(result.tuples);
  LikeNameIndex leftNames;  // the result's attribute names, for its products

  for (size_t i = 1; i < entries.size(); ++i) {
    JoinStep step;
    step.entry = i;
    step.left = before;
    // The rows that this entry's products add to the result: those made
    // before a join of the entry are dropped with the result they came from.
    TupleList productRows;
    std::set<std::pair<std::string, std::string>> likeSeen;  // the entry's like names
    // The result once this entry's blocks are in: its attributes alone when
    // no block has the name.
    Relation next;
    next.attrs = result.attrs;
    // Every block of the name is a candidate, wherever it stands in the file.
    for (const Relation* named : *entries[i]) {
      const Relation& block = *named;
      JoinPlan plan = markSharedAttrs(result, block);
      if (console != nullptr) writePairTrace(result, block, *console);
      const uint64_t tuples = tupleCount(block.tuples);
      step.rightTuples += tuples;
      if (plan.shared) {
        ++step.joins;
        addShared(result, plan, step.shared);
        if (tuples == 0) step.joinedEmptyBlock = true;
        // A list that the tally does not count has no known rows to check,
        // and a copy of it for each step would cost what the tally spares.
        const bool keepSides = entries[i]->size() == 1 &&
                               result.tuples.segments().size() <= RowTally::kMaxCountedSegments;
        TupleList left = keepSides ? result.tuples : TupleList();
        // A join starts from the result so far and becomes it at once: a
        // further block of the name is compared with, and joined to, this.
        // What earlier products of the name made is dropped.
        result = naturalJoinStep(result, block, plan, pool, prepared);
        if (keepSides) {
          step.sides = JoinStep::Sides{std::move(left), rightOfJoin(result.tuples, block.tuples),
                                       plan.leftKey, plan.rightKey};
        }
        next = result;
        productRows.clear();
      } else {
        ++step.products;
        // The result's names only grow at their end, so one index serves
        // every step.
        if (leftNames.size() > result.attrs.size()) leftNames = LikeNameIndex();
        while (leftNames.size() < result.attrs.size()) {
          leftNames.add(result.attrs[leftNames.size()].name);
        }
        for (const auto& [l, r] : leftNames.alike(block.attrs)) {
          std::pair<std::string, std::string> names(result.attrs[l].name, block.attrs[r].name);
          if (!likeSeen.insert(names).second) continue;
          ++step.likeNamesFound;
          if (step.likeNames.size() < JoinStep::kLikeNamesKept) step.likeNames.push_back(names);
        }
        // A product does not: every product of the name starts from the
        // same result, and its tuples follow those made before.
        Relation product = productStep(result, block, pool, prepared);
        next.attrs = std::move(product.attrs);
        next.tuples.appendList(product.tuples);
        productRows.appendList(product.tuples);
      }
    }
    result = std::move(next);
    step.result = tally.watch(result.tuples);
    step.productRows = tally.watch(productRows);
    step.productRowsBeforeMaking = rowsWithoutMaking(productRows);
    before = step.result;
    chain.steps.push_back(std::move(step));
    // A stage that no tuple of the result passes through any more is never
    // needed again; its index would only take memory.
    prepared.keepOnly(result.tuples);
  }
  return chain;
}

}  // namespace

void prepareRows(ChainResult& result, WorkerPool& pool) {
  result.prepared.add(result.relation.tuples, pool);
}
