#include "step_report.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "join/key_checks.h"
#include "model/ertek.h"
#include "model/field_escape.h"
#include "model/name_likeness.h"
#include "platform/run_stats.h"

namespace {

// The list that entries 0 to `last` of the query have made so far, as a
// warning names it: the first relation alone, or the entries that made it.
void leftSide(WarningText& text, const std::vector<std::string>& queryList, size_t last) {
  if (last == 0) {
    text.relation(queryList[0]);
    return;
  }
  // A long query is named by its ends.
  constexpr size_t kNamesShown = 4;
  text << "the result so far (";
  for (size_t i = 0; i <= last; ++i) {
    // Up to four names are all listed. With five, A to E, the entry at 1 writes the dots, 2 and 3
    // write nothing, and the text reads (A, ..., E).
    if (last + 1 > kNamesShown && i > 0 && i < last) {
      if (i == 1) text << ", ...";
      continue;
    }
    if (i > 0) text << ", ";
    text.relation(queryList[i]);
  }
  text << ")";
}

// 'a', 'a' and 'b', 'a', 'b' and 'c'.
void namesListed(WarningText& text, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text << (i + 1 == names.size() ? " and " : ", ");
    text.quote(names[i]);
  }
}

std::string counted(uint64_t n, const char* one, const char* many) {
  return withCommas(n) + " " + (n == 1 ? one : many);
}

// A step's warning starts with its two sides: "'A' and 'B'", or "the
// result so far (...) and 'C'".
WarningText bothSides(const JoinStep& step, const std::vector<std::string>& queryList) {
  WarningText text;
  // Needs an entry of at least 1: the left side is everything up to the entry before this one.
  leftSide(text, queryList, step.entry - 1);
  text << " and ";
  text.relation(queryList[step.entry]);
  return text;
}

std::string rendered(const WarningText& text) {
  return text.render([](size_t) { return size_t{0}; });
}

const char* likenessText(NameLikeness like) {
  switch (like) {
    case NameLikeness::kBlanks:
      return " differ only in blanks at their ends";
    case NameLikeness::kCase:
      return " differ only in case";
    case NameLikeness::kOneLetter:
    case NameLikeness::kApart:
      break;
  }
  return " differ by one letter";
}

// "'Year' and 'year' differ only in case, ..., and 2 more such pairs".
void likeNamesListed(WarningText& text, const JoinStep& step) {
  const size_t n = step.likeNames.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text << (i + 1 == n && step.likeNamesFound == n ? " and " : ", ");
    const auto& [left, right] = step.likeNames[i];
    text.quote(left) << " and ";
    text.quote(right) << likenessText(nameLikeness(left, right));
  }
  if (step.likeNamesFound > n) {
    text << ", and " << (step.likeNamesFound - n) << " more such pairs";
  }
}

constexpr char kJoinHint[] =
    "; if a join was meant, give the attribute to join on one name in both headers";

// A large product says which names look alike too, where some do.
void warnLargeProduct(const JoinStep& step, const RowCount& rows, bool likeNames,
                      const std::vector<std::string>& queryList, size_t at,
                      InputWarnings& warnings) {
  const std::string& right = queryList[step.entry];
  warnings.add(WarningKind::kLargeProduct, step.entry, right, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share no attribute: their product has " << rows.text() << " rows";
    if (likeNames) {
      text << ", though ";
      likeNamesListed(text, step);
    }
    text << kJoinHint;
    return text;
  });
}

void warnLikeNames(const JoinStep& step, const std::vector<std::string>& queryList, size_t at,
                   InputWarnings& warnings) {
  const std::string& right = queryList[step.entry];
  warnings.add(WarningKind::kLikeNames, step.entry, right, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share no attribute, so the step is a product (every pair of their tuples), but ";
    likeNamesListed(text, step);
    text << kJoinHint;
    return text;
  });
}

// The key's values in `text`, a row of one side: 'v', or ('v', 'w').
void keyValues(WarningText& text, std::string_view row, const std::vector<int32_t>& key,
               bool escaped) {
  if (key.size() != 1) text << "(";
  for (size_t j = 0; j < key.size(); ++j) {
    if (j > 0) text << ", ";
    const std::string_view field = Ertek(row, key[j]);
    if (escaped && holdsEscape(field)) {
      std::string value;
      appendUnescaped(value, field);
      text.quote(value);
    } else {
      text.quote(field);
    }
  }
  if (key.size() != 1) text << ")";
}

// The first row of each side of a join, to show how their keys are written.
struct FirstRows {
  std::string left;
  std::string right;
};

std::optional<FirstRows> firstRows(const JoinStep& step, const RowSource* source) {
  if (source == nullptr || !step.sides) return std::nullopt;
  std::optional<std::string> left = firstRow(step.sides->left, source->prepared, source->pool);
  std::optional<std::string> right = firstRow(step.sides->right, source->prepared, source->pool);
  if (!left || !right) return std::nullopt;
  return FirstRows{std::move(*left), std::move(*right)};
}

void warnEmptyJoin(const JoinStep& step, const std::vector<std::string>& queryList, size_t at,
                   const RowSource* source, InputWarnings& warnings) {
  const std::string& right = queryList[step.entry];
  warnings.add(WarningKind::kEmptyJoin, step.entry, right, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share ";
    namesListed(text, step.shared);
    text << ": no pair of their tuples agrees on "
         << (step.shared.size() == 1   ? "it"
             : step.shared.size() == 2 ? "both"
                                       : "all of them")
         << ", so the result is empty";
    if (std::optional<FirstRows> rows = firstRows(step, source)) {
      text << " (the first of each holds ";
      keyValues(text, rows->left, step.sides->leftKey, source->escapedValues);
      text << " vs ";
      keyValues(text, rows->right, step.sides->rightKey, source->escapedValues);
      text << ")";
    }
    text << "; an attribute that means something else in each needs a name of its own";
    return text;
  });
}

// A name of a join's key that keeps almost none of the pairs that agree on
// the key's other names. Where several do, the others of the one named pair
// the sides closest to one to one: they are the likeliest key.
void checkNarrowKey(const JoinStep& step, const RowTally& tally,
                    const std::vector<std::string>& queryList, size_t at, const RowSource& source,
                    InputWarnings& warnings) {
  if (!step.sides || step.shared.size() < 2 || step.sides->leftKey.size() != step.shared.size())
    return;
  const std::optional<uint64_t> left = tally.rows(step.left);
  const std::optional<uint64_t> result = tally.rows(step.result);
  if (!left || !result || *result == 0) return;
  const uint64_t right = step.rightTuples;
  // The cheap test, from counts alone: the check below reads every row.
  if (*result * kNarrowKeyFactor > std::min(*left, right)) return;
  if (*left > kKeyCheckRows || right > kKeyCheckRows) return;
  std::optional<RunStats::Phase> phase(std::in_place,
                                       "key check of step " + std::to_string(step.entry));
  std::optional<std::vector<uint64_t>> pairs;
  try {
    pairs = pairsWithoutEachKeyField(step.sides->left, step.sides->right, step.sides->leftKey,
                                     step.sides->rightKey, source.prepared, source.pool);
  } catch (const std::bad_alloc&) {
    // The check is worth less than the run it would end: without the
    // memory for its tables, it says nothing.
  }
  phase.reset();
  if (!pairs) return;
  // The other names alone pair the two sides about one to one, as a key of
  // each would. Where they pair more, each row with several tuples or each
  // tuple with several rows, they are no key on their own (a patient's
  // visits and lab results, on the patient and the date), and the join
  // needs every name.
  const uint64_t mostPairs = 2 * std::min(*left, right);
  size_t narrow = pairs->size();
  for (size_t k = 0; k < pairs->size(); ++k) {
    const uint64_t p = (*pairs)[k];
    if (p < kNarrowKeyPairs || p < *result * kNarrowKeyFactor || p > mostPairs) continue;
    if (narrow == pairs->size() || p < (*pairs)[narrow]) narrow = k;
  }
  if (narrow == pairs->size()) return;
  std::vector<std::string> others = step.shared;
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(narrow));
  const std::string& rightName = queryList[step.entry];
  warnings.add(WarningKind::kNarrowKey, step.entry, rightName, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share ";
    namesListed(text, step.shared);
    text << ": of the " << withCommas((*pairs)[narrow]) << " pairs of their tuples that agree on ";
    namesListed(text, others);
    text << ", " << withCommas(*result) << (*result == 1 ? " agrees" : " agree") << " on ";
    text.quote(step.shared[narrow]);
    text << " too; if ";
    text.quote(step.shared[narrow]);
    text << " means something else in each, give it a name of its own";
    return text;
  });
}

}  // namespace

bool isLargeProduct(const RowCount& rows, uint64_t limit) {
  return rows.compare(RowCount(limit)) > 0;
}

void warnAboutSteps(const std::vector<JoinStep>& steps, const RowTally& tally, bool rowsMade,
                    const std::vector<std::string>& queryList, const std::vector<size_t>& entries,
                    InputWarnings& warnings, uint64_t limit, const RowSource* source) {
  for (const JoinStep& step : steps) {
    if (step.entry >= entries.size() || step.entry >= queryList.size()) continue;
    const size_t at = entries[step.entry];
    if (step.products > 0) {
      std::optional<RowCount> rows = step.productRowsBeforeMaking;
      if (rowsMade && !rows) {
        if (std::optional<uint64_t> made = tally.rows(step.productRows)) rows = RowCount(*made);
      } else if (rowsMade) {
        rows.reset();  // warned about before the rows were made
      }
      // The names are known before the rows are made: their warning comes
      // then, alone or in that of a large product.
      const bool like = !rowsMade && step.likeNamesFound > 0;
      const bool large = rows && isLargeProduct(*rows, limit);
      if (large) warnLargeProduct(step, *rows, like, queryList, at, warnings);
      if (!large && like) warnLikeNames(step, queryList, at, warnings);
    }
    if (rowsMade && step.joins > 0 && !step.joinedEmptyBlock) {
      const std::optional<uint64_t> left = tally.rows(step.left);
      const std::optional<uint64_t> result = tally.rows(step.result);
      if (left && *left > 0 && result && *result == 0)
        warnEmptyJoin(step, queryList, at, source, warnings);
      if (source != nullptr) checkNarrowKey(step, tally, queryList, at, *source, warnings);
    }
  }
}

std::vector<std::string> stepStatsLines(const std::vector<JoinStep>& steps, const RowTally& tally,
                                        const std::vector<std::string>& queryList) {
  std::vector<std::string> lines;
  for (const JoinStep& step : steps) {
    if (step.entry >= queryList.size()) continue;
    WarningText text;
    text << "step " << step.entry << ": ";
    if (step.entry == 1) {
      text.relation(queryList[0]);
    } else {
      // Entry 3 reads "the result of step 2", as steps are numbered by the entry they add.
      text << "the result of step " << (step.entry - 1);
    }
    const std::optional<uint64_t> left = tally.rows(step.left);
    // The first side is a relation, whose rows are its tuples.
    const bool relation = step.entry == 1;
    text << " ("
         << (!left      ? "rows not made"
             : relation ? counted(*left, "tuple", "tuples")
                        : counted(*left, "row", "rows"))
         << ") and ";
    text.relation(queryList[step.entry]);
    if (step.joins == 0 && step.products == 0) {
      text << " (no block)";
    } else {
      text << " (" << counted(step.rightTuples, "tuple", "tuples") << "), ";
      if (step.joins > 0) {
        text << "joined on ";
        namesListed(text, step.shared);
      }
      // Both counts can be above zero in one step, which then reads "joined on 'k' and a product".
      if (step.joins > 0 && step.products > 0) text << " and ";
      if (step.products > 0) text << "a product";
    }
    const std::optional<uint64_t> rows = tally.rows(step.result);
    text << ": " << (rows ? counted(*rows, "row", "rows") : "rows not made");
    lines.push_back(rendered(text));
  }
  return lines;
}
