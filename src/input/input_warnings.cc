/*
 * Collects warnings in groups, keeps the text of the first few in each and only counts the rest,
 * then prints everything sorted by input position. A reporter gets a group from group() and passes
 * warnings to add(), which asks admit() whether a text is to be built at all, or hands a batch
 * known only by its size to addCounted(). Positions stay byte offsets until write(), which turns
 * them into line numbers in one forward pass over the input. Counting lines are also made there,
 * from the totals that each group gathered.
 */
#include "input/input_warnings.h"

#include <algorithm>

#include "input/line_positions.h"
#include "platform/visible_text.h"

namespace {

// Quoted input text is cut after this many bytes: a name that swallowed
// half the file should not fill the screen.
constexpr size_t kQuoteLimit = 40;

// Plural phrases that countingLine() puts after "and N more ", so each must read on from there.
// Without a default label, a compiler that checks enum switches can point out a kind that has no
// phrase.
const char* nounOf(WarningKind kind) {
  switch (kind) {
    case WarningKind::kValueCount:
      return "tuples with a value count unlike their header's";
    case WarningKind::kTextAfterHeader:
      return "headers with text after their ')'";
    case WarningKind::kHeaderInBlock:
      return "tuple lines that look like headers";
    case WarningKind::kNameFromLines:
      return "relation names built from more than one line";
    case WarningKind::kUnclosedType:
      return "types whose '(' is never closed";
    case WarningKind::kTextAfterQuery:
      return "texts after the query list";
    case WarningKind::kNoRelation:
      return "query entries that name no relation";
    case WarningKind::kEmptyEntry:
      return "empty query entries";
    case WarningKind::kSeveralBlocks:
      return "query entries that name several blocks";
    case WarningKind::kRepeatedAttribute:
      return "repeated attribute names";
    case WarningKind::kLoneCarriageReturn:
      return "lines ended by a lone CR";
    case WarningKind::kNoType:
      return "attribute names without a type";
    case WarningKind::kLargeProduct:
      return "products of very many rows";
    case WarningKind::kEmptyJoin:
      return "joins that no pair of tuples passes";
    case WarningKind::kFewerFields:
      return "records with fewer fields than their header";
    case WarningKind::kMoreFields:
      return "records with more fields than their header";
    case WarningKind::kUnclosedQuote:
      return "quoted fields never closed";
    case WarningKind::kStrayQuote:
      return "fields with a quote out of place";
    case WarningKind::kEmptyName:
      return "empty attribute names";
    case WarningKind::kEmptyFile:
      return "empty files";
    case WarningKind::kLikeNames:
      return "products between names that look alike";
    case WarningKind::kNarrowKey:
      return "joins on a name that keeps almost no pairs";
    case WarningKind::kNoQueryLine:
      return "first lines that are no query line";
    case WarningKind::kOtherDelimiter:
      return "headers split by another delimiter";
    case WarningKind::kUtf16:
      return "files in UTF-16";
    case WarningKind::kCount:
      break;
  }
  return "warnings";
}

}  // namespace

WarningText& WarningText::quote(std::string_view text) {
  text_.push_back('\'');
  // A copy: the quoted bytes may be a mapped input's, which another process
  // could change between the look at a character and its copy, and a
  // control byte let through would pass for a line mark.
  const std::string quoted(text.substr(0, std::min(text.size(), kQuoteLimit)));
  // For a text of 50 bytes n starts at 40; if the last two of those begin a three-byte character,
  // n drops to 38 and "..." follows. A text of exactly 40 bytes is shown whole.
  size_t n = quoted.size();
  // A quote cut short ends before a character, not inside one.
  if (text.size() > n) n -= unfinishedCharacterBytes(quoted);
  appendVisible(std::string_view(quoted).substr(0, n), false, text_);
  if (text.size() > n) text_ += "...";
  text_.push_back('\'');
  return *this;
}

WarningText& WarningText::relation(std::string_view name) {
  if (name.empty()) {
    text_ += "the relation without a name";
    return *this;
  }
  return quote(name);
}

// render() pairs the marks in text_ with lines_ by order alone, so both must grow together. A mark
// byte that came in through operator<< would use up an offset meant for a later mark.
WarningText& WarningText::lineOf(size_t offset) {
  text_.push_back(kLineMark);
  lines_.push_back(offset);
  return *this;
}

InputWarnings::Group InputWarnings::group(WarningKind kind, size_t scope, std::string_view relation,
                                          size_t expected) {
  // A scope seen before keeps its group; the relation and expected count of later calls are
  // ignored.
  auto found = byScope_.find({kind, scope});
  if (found != byScope_.end()) return found->second;
  size_t& count = groupsOfKind_[static_cast<size_t>(kind)];
  Group g;
  // With a limit of 5, scopes one to five of a kind get their own groups, the sixth creates the
  // overflow group and the seventh finds it. So groups_ holds at most six entries per kind.
  if (count < kGroupsPerKind) {
    ++count;
    g = groups_.size();
    GroupData data;
    data.kind = kind;
    data.relation = std::string(relation);
    data.expected = expected;
    groups_.push_back(std::move(data));
  } else {
    // Every scope past the limit shares the kind's one counting group,
    // found under a scope that no block or entry has.
    auto overflow = byScope_.find({kind, static_cast<size_t>(-1)});
    if (overflow == byScope_.end()) {
      GroupData data;
      data.kind = kind;
      data.overflow = true;
      g = groups_.size();
      groups_.push_back(std::move(data));
      byScope_[{kind, static_cast<size_t>(-1)}] = g;
    } else {
      g = overflow->second;
    }
    // Counts scopes, not warnings: the entry stored below makes the next call for this scope
    // return early.
    ++groups_[g].scopes;
  }
  byScope_[{kind, scope}] = g;
  return g;
}

// Decides whether add() stores a text. A refused warning leaves only its effect on the totals, and
// an overflow group refuses from its first one.
bool InputWarnings::admit(Group g, size_t pos, size_t detail) {
  GroupData& data = groups_[g];
  if (!data.overflow && data.shown < kShownPerGroup) {
    ++data.shown;
    return true;
  }
  // The first omitted warning sets the range outright; taking the minimum with the initial 0 would
  // make every range start at 0.
  if (data.omitted == 0) {
    data.firstOmitted = pos;
    data.minDetail = detail;
    data.maxDetail = detail;
  }
  ++data.omitted;
  data.minDetail = std::min(data.minDetail, detail);
  data.maxDetail = std::max(data.maxDetail, detail);
  return false;
}

// Does not look at `shown`, so the caller must already have given the group its shown warnings.
// Adding 10 with details 1 to 6 to a group that omitted 2 with details 3 to 4 gives 12 with
// details 1 to 6, and the earlier first position stays.
void InputWarnings::addCounted(Group g, size_t count, size_t firstPos, size_t minDetail,
                               size_t maxDetail) {
  if (count == 0) return;
  GroupData& data = groups_[g];
  if (data.omitted == 0) {
    data.firstOmitted = firstPos;
    data.minDetail = minDetail;
    data.maxDetail = maxDetail;
  }
  data.omitted += count;
  data.minDetail = std::min(data.minDetail, minDetail);
  data.maxDetail = std::max(data.maxDetail, maxDetail);
}

WarningText InputWarnings::countingLine(const GroupData& group) {
  WarningText text;
  text << "and " << group.omitted << " more ";
  // An overflow group stands for several relations and stores neither a name nor an expected
  // count, so it must return before the wordings that use them.
  if (group.overflow) {
    text << nounOf(group.kind);
    // The scopes of these kinds are query entries, so a number of blocks would be wrong for them.
    const bool aboutEntries =
        group.kind == WarningKind::kNoRelation || group.kind == WarningKind::kEmptyEntry ||
        group.kind == WarningKind::kSeveralBlocks || group.kind == WarningKind::kLargeProduct ||
        group.kind == WarningKind::kEmptyJoin || group.kind == WarningKind::kLikeNames ||
        group.kind == WarningKind::kNarrowKey;
    if (!aboutEntries)
      text << " in " << group.scopes << (group.scopes == 1 ? " more block" : " more blocks");
    return text;
  }
  const bool records =
      group.kind == WarningKind::kFewerFields || group.kind == WarningKind::kMoreFields;
  if (group.kind == WarningKind::kValueCount || records) {
    const char* item = records ? "record" : "tuple";
    const char* part = records ? " field" : " value";
    // Four omitted tuples with 2 to 5 values under a header of 3 give "and 4 more tuples of 'R'
    // with 2 to 5 values instead of 3".
    text << item << (group.omitted == 1 ? "" : "s") << " of ";
    text.relation(group.relation) << " with " << group.minDetail;
    if (group.maxDetail != group.minDetail) text << " to " << group.maxDetail;
    text << part << (group.maxDetail == 1 ? "" : "s") << " instead of " << group.expected;
    return text;
  }
  // Counted as the records are: "and 1 more field of 'R' with ...".
  if (group.kind == WarningKind::kStrayQuote) {
    text << (group.omitted == 1 ? "field" : "fields") << " of ";
    text.relation(group.relation) << " with a quote out of place";
    return text;
  }
  text << nounOf(group.kind) << " about ";
  text.relation(group.relation);
  return text;
}

void InputWarnings::write(std::string_view text, std::string_view inputName,
                          std::ostream& diag) const {
  std::vector<const Item*> items;
  std::vector<Item> counts;
  counts.reserve(groups_.size());
  for (const GroupData& group : groups_) {
    if (group.omitted > 0) {
      // The order continues after the shown items: with three of them (0 to 2), the first counting
      // line gets 3. At a shared position it therefore follows the shown warnings.
      counts.push_back({group.firstOmitted, shown_.size() + counts.size(), countingLine(group)});
    }
  }
  // Pointers are taken only now that `counts` is complete, since growing a vector can move its
  // items.
  for (const Item& item : shown_) items.push_back(&item);
  for (const Item& item : counts) items.push_back(&item);
  std::stable_sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
    return a->pos != b->pos ? a->pos < b->pos : a->order < b->order;
  });

  // Every offset that becomes a line number, counted in one pass.
  std::vector<size_t> offsets;
  for (const Item* item : items) {
    offsets.push_back(item->pos);
    offsets.insert(offsets.end(), item->text.lines_.begin(), item->text.lines_.end());
  }
  // LinePositions needs offsets in non-decreasing order. Dropping duplicates before the lookup
  // keeps lines[i] the line of offsets[i].
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<size_t> lines;
  lines.reserve(offsets.size());
  LinePositions positions(text);
  for (size_t offset : offsets) lines.push_back(positions.lineOf(offset));
  // The search always hits, because every position and every marked offset was gathered above.
  // With offsets {0, 12, 40} and lines {1, 2, 5}, line(12) finds index 1 and gives 2.
  auto line = [&](size_t offset) {
    return lines[static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), offset) -
                                     offsets.begin())];
  };

  for (const Item* item : items) {
    diag << "reljoin: " << inputName << ':' << line(item->pos)
         << ": warning: " << item->text.render(line) << '\n';
  }
  diag.flush();
}
