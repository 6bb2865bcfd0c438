/*
 * Puts the steps of a join chain into words, as warnings for the user and as stats lines. The run
 * calls warnAboutSteps twice, before and after the rows are made, and the flag `rowsMade` decides
 * which findings belong to which call. Both public functions find a step's relation by its entry
 * number in the query list and its row counts in the tally, where a count that is not known is an
 * empty optional, not zero. The stats lines are asked for last, once the tally has its counts.
 */
#include "step_report.h"

#include <optional>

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

void warnLargeProduct(const JoinStep& step, const RowCount& rows,
                      const std::vector<std::string>& queryList, size_t at,
                      InputWarnings& warnings) {
  const std::string& right = queryList[step.entry];
  // The lambda refers to this call's arguments, among them a count that lives only in the caller's
  // loop, so it must not be kept for later.
  warnings.add(WarningKind::kLargeProduct, step.entry, right, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share no attribute: their product has " << rows.text()
         << " rows; if a join was meant, give the attribute to join on one name in both headers";
    return text;
  });
}

void warnEmptyJoin(const JoinStep& step, const std::vector<std::string>& queryList, size_t at,
                   InputWarnings& warnings) {
  const std::string& right = queryList[step.entry];
  warnings.add(WarningKind::kEmptyJoin, step.entry, right, at, [&] {
    WarningText text = bothSides(step, queryList);
    text << " share ";
    namesListed(text, step.shared);
    text << ": no pair of their tuples agrees on "
         << (step.shared.size() == 1   ? "it"
             : step.shared.size() == 2 ? "both"
                                       : "all of them")
         << ", so the result is empty; an attribute that means something else in each needs a "
            "name of its own";
    return text;
  });
}

}  // namespace

bool isLargeProduct(const RowCount& rows, uint64_t limit) {
  return rows.compare(RowCount(limit)) > 0;
}

void warnAboutSteps(const std::vector<JoinStep>& steps, const RowTally& tally, bool rowsMade,
                    const std::vector<std::string>& queryList, const std::vector<size_t>& entries,
                    InputWarnings& warnings, uint64_t limit) {
  for (const JoinStep& step : steps) {
    // The one bounds check for both lists; the functions called below index them unchecked.
    if (step.entry >= entries.size() || step.entry >= queryList.size()) continue;
    const size_t at = entries[step.entry];
    if (step.products > 0) {
      std::optional<RowCount> rows = step.productRowsBeforeMaking;
      // Each product is judged in one of the two calls only. A size known beforehand was judged in
      // the first call and is cleared in the second; one that was not is taken from the tally in
      // the second.
      if (rowsMade && !rows) {
        if (std::optional<uint64_t> made = tally.rows(step.productRows)) rows = RowCount(*made);
      } else if (rowsMade) {
        rows.reset();  // warned about before the rows were made
      }
      if (rows && isLargeProduct(*rows, limit))
        warnLargeProduct(step, *rows, queryList, at, warnings);
    }
    if (rowsMade && step.joins > 0 && !step.joinedEmptyBlock) {
      const std::optional<uint64_t> left = tally.rows(step.left);
      const std::optional<uint64_t> result = tally.rows(step.result);
      // An empty left side is not this step's doing: when step 2 leaves 0 rows, step 3 starts from
      // 0 and stays silent, so the warning lands where the rows were lost. An unknown count on
      // either side gives no warning.
      if (left && *left > 0 && result && *result == 0) warnEmptyJoin(step, queryList, at, warnings);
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
