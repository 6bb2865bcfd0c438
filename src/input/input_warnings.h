#ifndef RELJOIN_INPUT_INPUT_WARNINGS_H_
#define RELJOIN_INPUT_INPUT_WARNINGS_H_

#include <array>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What looks like a slip in the input. The input is never rejected; these
// only tell the user where it reads differently from what was likely meant.
enum class WarningKind {
  kValueCount,          // a tuple with more or fewer values than attributes
  kTextAfterHeader,     // text after a header's ")" on the header's line
  kHeaderInBlock,       // a tuple line that looks like a header
  kNameFromLines,       // a relation name built from more than one line
  kUnclosedType,        // a type whose "(" is never closed
  kTextAfterQuery,      // text after the query list's ")" on its line
  kNoRelation,          // a query entry that names no block
  kEmptyEntry,          // an empty query entry
  kSeveralBlocks,       // a query entry that names several blocks
  kRepeatedAttribute,   // an attribute name twice in one header
  kLoneCarriageReturn,  // lines ended by CR alone
  kNoType,              // an attribute name with no type before ")"
  kLargeProduct,        // a product step of very many rows
  kEmptyJoin,           // a join step that no pair of tuples passes
  kFewerFields,         // a CSV record with fewer fields than its header
  kMoreFields,          // a CSV record with more fields than its header
  kUnclosedQuote,       // a quoted CSV field that is never closed
  kStrayQuote,          // a quote inside an unquoted CSV field, or after a quoted one
  kEmptyName,           // an empty attribute name in a CSV header
  kEmptyFile,           // a CSV file with no header
  kLikeNames,           // a product step between names that look like one
  kNarrowKey,           // a join key name that keeps almost none of the pairs
  kNoQueryLine,         // a first line that holds no "("
  kOtherDelimiter,      // a CSV header of one field that another delimiter splits
  kUtf16,               // a CSV file that begins with a UTF-16 byte-order mark
  kCount
};

// The text of one warning. Input text goes in through quote(), which shows
// control bytes as escapes and cuts long text, and line numbers through
// lineOf(), which the writer fills in.
class WarningText {
 public:
  WarningText& operator<<(std::string_view text) {
    text_ += text;
    return *this;
  }
  WarningText& operator<<(size_t number) {
    text_ += std::to_string(number);
    return *this;
  }
  // The text in single quotes.
  WarningText& quote(std::string_view text);
  // 'R', or "the relation without a name" for the empty name.
  WarningText& relation(std::string_view name);
  // The 1-based line of byte `offset` of the input.
  WarningText& lineOf(size_t offset);

  // The text with each line filled in by `line(offset)`.
  template <class Line>
  std::string render(Line line) const;

 private:
  static constexpr char kLineMark = '\x01';  // quote() never lets one through
  std::string text_;
  std::vector<size_t> lines_;

  friend class InputWarnings;
};

// Collects the warnings while the input is read and writes them once it is
// done, in the order of the input. Warnings come in groups, one kind about
// one relation (or query entry): a group shows its first few warnings and
// then counts the rest in one line, and a kind shows a few groups and then
// counts the rest, so a million faulty lines give a handful of lines.
class InputWarnings {
 public:
  static constexpr size_t kShownPerGroup = 3;
  static constexpr size_t kGroupsPerKind = 5;

  using Group = size_t;

  // The group of `kind` for `scope` (a block's or a query entry's number),
  // about `relation`; made on first use. `expected` is what the counting
  // line compares against (a relation's attribute count). Past
  // kGroupsPerKind groups of a kind, every new scope shares one group that
  // shows nothing and only counts.
  Group group(WarningKind kind, size_t scope, std::string_view relation, size_t expected = 0);

  // One warning of group `g` at byte `pos` of the input. `describe()` gives
  // its WarningText and is called only when the warning will be shown;
  // `detail` (a value count, say) feeds the counting line.
  template <class Describe>
  void add(Group g, size_t pos, size_t detail, Describe describe) {
    if (admit(g, pos, detail)) shown_.push_back({pos, shown_.size(), describe()});
  }

  // The same in group(kind, scope, relation), for a warning that feeds no
  // detail to the counting line.
  template <class Describe>
  void add(WarningKind kind, size_t scope, std::string_view relation, size_t pos,
           Describe describe) {
    add(group(kind, scope, relation), pos, 0, describe);
  }

  // `count` warnings of group `g` that come after its first
  // kShownPerGroup, the first at byte `firstPos`, their details from
  // `minDetail` to `maxDetail`: counted as add() would count them.
  void addCounted(Group g, size_t count, size_t firstPos, size_t minDetail, size_t maxDetail);

  bool empty() const { return shown_.empty() && groups_.empty(); }

  // Writes every warning as `reljoin: NAME:LINE: warning: TEXT`, in the
  // order of their positions (in the order added where two share one),
  // with line numbers counted in `text`, the input after line-end folding.
  void write(std::string_view text, std::string_view inputName, std::ostream& diag) const;

 private:
  struct GroupData {
    WarningKind kind;
    std::string relation;
    size_t expected = 0;
    bool overflow = false;
    size_t scopes = 0;  // for an overflow group: the groups it stands for
    size_t shown = 0;
    size_t omitted = 0;
    size_t firstOmitted = 0;
    size_t minDetail = 0;
    size_t maxDetail = 0;
  };
  struct Item {
    size_t pos;
    size_t order;
    WarningText text;
  };

  bool admit(Group g, size_t pos, size_t detail);
  static WarningText countingLine(const GroupData& group);

  std::vector<GroupData> groups_;
  std::map<std::pair<WarningKind, size_t>, Group> byScope_;
  std::array<size_t, static_cast<size_t>(WarningKind::kCount)> groupsOfKind_{};
  std::vector<Item> shown_;
};

template <class Line>
std::string WarningText::render(Line line) const {
  std::string out;
  size_t next = 0;
  for (char c : text_) {
    if (c == kLineMark && next < lines_.size()) {
      out += std::to_string(line(lines_[next++]));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

#endif  // RELJOIN_INPUT_INPUT_WARNINGS_H_
