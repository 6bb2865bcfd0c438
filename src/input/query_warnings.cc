/*
 * Turns what the reader stored and noted into warnings about the query's entries, the line ends
 * and the first line. warnAboutQuery groups the blocks by entry name, then walks queryList and
 * notes.entries by one shared index and picks an EntryWarnings method by how many blocks the entry
 * matches. The other two checks search the text itself, return early when their pattern is absent
 * and add at most one warning. Offsets in the notes count from the start of that same text, so
 * both must come from one reading.
 */
#include "input/query_warnings.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "input/char_classes.h"
#include "input/name_suggest.h"

namespace {

constexpr size_t kNowhere = ReadNotes::kNowhere;

// The most names that a warning lists.
constexpr size_t kNamesListed = 10;
// The most block lines that a warning lists.
constexpr size_t kLinesListed = 5;

// `count` items, each written by each(i), joined as "A", "A and B" or
// "A, B and C".
template <class Each>
void listed(WarningText& text, size_t count, Each each) {
  for (size_t i = 0; i < count; ++i) {
    // With three items, ", " goes before the second and " and " before the third; a single item
    // gets neither.
    if (i > 0) text << (i + 1 == count ? " and " : ", ");
    each(i);
  }
}

// The blocks of each name that the query holds, among the first
// `blockCount` blocks. The input may hold far more blocks than the query
// names, so only those names are looked up.
using BlocksByName = std::unordered_map<std::string_view, std::vector<size_t>>;

BlocksByName blocksOfEntries(const std::vector<std::string>& queryList,
                             const std::vector<Relation>& relations, size_t blockCount) {
  BlocksByName blocksNamed;
  // Gives each distinct entry an empty list, so a repeated entry shares one. The keys are views
  // into queryList's strings, which must outlive the map.
  for (const std::string& entry : queryList) blocksNamed[entry];
  // Going up through the blocks keeps each list in file order, so its front is the earliest block
  // of that name.
  for (size_t b = 0; b < blockCount; ++b) {
    auto named = blocksNamed.find(relations[b].name);
    if (named != blocksNamed.end()) named->second.push_back(b);
  }
  return blocksNamed;
}

// The warnings about single query entries, each given the entry's number
// `i`, where it stands (`at`) and the blocks it names. Adds them to
// `notes.warnings`.
class EntryWarnings {
 public:
  // Keeps references, so both objects must outlive this one. `blockCount` may not exceed the size
  // of either `relations` or `notes.blocks`, as the methods index both by block number.
  EntryWarnings(const std::vector<Relation>& relations, ReadNotes& notes, size_t blockCount)
      : relations_(relations), notes_(notes), blockCount_(blockCount) {}

  // An empty entry: which block, if any, it names after all.
  void empty(size_t i, size_t at, const std::vector<size_t>& blocks);
  // An entry that names no block, with the names the input holds and the
  // closest of them.
  void noRelation(size_t i, const std::string& entry, size_t at);
  // An entry that names more than one block.
  void severalBlocks(size_t i, const std::string& entry, size_t at,
                     const std::vector<size_t>& blocks);

 private:
  const std::vector<std::string>& headerNames();

  const std::vector<Relation>& relations_;
  ReadNotes& notes_;
  size_t blockCount_;
  // The names that headers give, each once, in file order; made only when
  // a warning shows them.
  std::vector<std::string> names_;
  bool namesMade_ = false;
};

const std::vector<std::string>& EntryWarnings::headerNames() {
  if (namesMade_) return names_;
  // A flag of its own, as an empty names_ may also be the finished answer and would otherwise be
  // gathered again for each warning.
  namesMade_ = true;
  std::unordered_set<std::string_view> seen;
  for (size_t b = 0; b < blockCount_; ++b) {
    const std::string& name = relations_[b].name;
    // A block cut off before its "(" does not count as a header. The insert comes last, so only
    // names that pass the other tests are marked as seen.
    if (notes_.blocks[b].header != kNowhere && !name.empty() && seen.insert(name).second) {
      names_.push_back(name);
    }
  }
  return names_;
}

void EntryWarnings::empty(size_t i, size_t at, const std::vector<size_t>& blocks) {
  notes_.warnings.add(WarningKind::kEmptyEntry, i, "", at, [&] {
    WarningText w;
    w << "query entry " << (i + 1) << " is empty";
    // A block with a real header is preferred, as its line can be given; failing that, a match can
    // only be a block whose name scan met the end of the input.
    auto real = std::find_if(blocks.begin(), blocks.end(),
                             [&](size_t b) { return notes_.blocks[b].header != kNowhere; });
    if (real != blocks.end()) {
      w << " and names the block without a name at line ";
      w.lineOf(notes_.blocks[*real].header) << "; give that block a name";
    } else if (!blocks.empty()) {
      const size_t begin = notes_.blocks[blocks.front()].begin;
      w << " and matches only the relation without a name that the empty lines after the "
           "last block make (line ";
      // One back from the scan's start is the last byte taken before it, such as the line feed of
      // the line that ended the block before. At 0 the subtraction would wrap around.
      w.lineOf(begin == 0 ? 0 : begin - 1)
          << "), so the result has no tuples; write a relation name there or remove the "
             "entry";
    } else {
      w << ", and there is no relation named '', so the result has no tuples; write a "
           "relation name there or remove the entry";
    }
    return w;
  });
}

void EntryWarnings::noRelation(size_t i, const std::string& entry, size_t at) {
  notes_.warnings.add(WarningKind::kNoRelation, i, entry, at, [&] {
    WarningText w;
    w << "no relation named ";
    w.quote(entry) << ", so the result has no tuples";
    const std::vector<std::string>& names = headerNames();
    if (names.empty()) {
      w << "; the input holds no relation block";
    } else if (names.size() <= kNamesListed) {
      // Past kNamesListed names the list is left out whole rather than cut short; the suggestion
      // below still chooses among them all.
      w << "; the input holds ";
      listed(w, names.size(), [&](size_t k) { w.quote(names[k]); });
    }
    const std::string close = suggestName(entry, names);
    if (!close.empty()) {
      w << "; did you mean ";
      w.quote(close) << "?";
    }
    return w;
  });
}

void EntryWarnings::severalBlocks(size_t i, const std::string& entry, size_t at,
                                  const std::vector<size_t>& blocks) {
  notes_.warnings.add(WarningKind::kSeveralBlocks, i, entry, at, [&] {
    WarningText w;
    w << "query entry ";
    w.quote(entry) << " names " << blocks.size() << " blocks (lines ";
    // Of 8 blocks, 5 have their lines listed and the remaining 3 are only counted.
    const size_t shown = std::min(blocks.size(), kLinesListed);
    listed(w, shown, [&](size_t k) { w.lineOf(notes_.blocks[blocks[k]].header); });
    if (blocks.size() > shown) w << " and " << (blocks.size() - shown) << " more";
    if (i == 0) {
      w << "); as the first entry it takes only the first of them";
    } else {
      w << "), and each is combined with the result in turn";
    }
    w << "; give each block its own name";
    return w;
  });
}

}  // namespace

void warnAboutQuery(const std::vector<std::string>& queryList,
                    const std::vector<Relation>& relations, ReadNotes& notes) {
  // Block b is read from both lists, so the shorter one sets the bound.
  const size_t blockCount = std::min(relations.size(), notes.blocks.size());
  const BlocksByName blocksNamed = blocksOfEntries(queryList, relations, blockCount);
  EntryWarnings warn(relations, notes, blockCount);
  const std::vector<size_t> none;
  for (size_t i = 0; i < queryList.size() && i < notes.entries.size(); ++i) {
    const std::string& entry = queryList[i];
    const size_t at = notes.entries[i];
    auto named = blocksNamed.find(entry);
    // Both choices are existing const vectors, so the reference binds without a copy; `none` has
    // to outlive the loop body for that.
    const std::vector<size_t>& blocks = named == blocksNamed.end() ? none : named->second;
    // Emptiness is tested first because an empty entry has its own wording whether or not it
    // matches a block. A named entry with exactly one block gets no warning.
    if (entry.empty()) {
      warn.empty(i, at, blocks);
    } else if (blocks.empty()) {
      warn.noRelation(i, entry, at);
    } else if (blocks.size() > 1) {
      warn.severalBlocks(i, entry, at, blocks);
    }
  }
}

void warnAboutLineEnds(std::string_view text, ReadNotes& notes) {
  // Past this line `rest` holds at least one byte, and substr cannot throw for a start beyond the
  // text.
  if (notes.queryEnd == kNowhere || notes.queryEnd >= text.size()) return;
  const std::string_view rest = text.substr(notes.queryEnd);
  // A single line feed after the list is enough to stay quiet, even if lone CRs stand there too.
  if (std::memchr(rest.data(), chars::kLineFeed, rest.size()) != nullptr) return;
  const void* cr = std::memchr(rest.data(), chars::kCarriageReturn, rest.size());
  if (cr == nullptr) return;
  // Counted from the start of the text, not of `rest`: in "q(R,S)" followed by a CR, queryEnd is 6
  // and so is `at`.
  const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
  notes.warnings.add(WarningKind::kLoneCarriageReturn, 0, "", at, [&] {
    WarningText w;
    w << "the lines end with a lone CR from here on; reljoin ends a line only at LF or CR LF "
         "and keeps a lone CR as a character, so the rest of the input reads as one line; "
         "convert the line ends to LF";
    return w;
  });
}

namespace {

// Whether `name`, one field of a header line, reads as an attribute name.
bool looksLikeName(std::string_view name) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Where plain char is signed, bytes past ASCII are negative and would fail the 0x80 test.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
  });
}

}  // namespace

char csvHeaderDelimiter(std::string_view line) {
  if (line.find('(') != std::string_view::npos) return 0;
  char delimiter = 0;
  size_t most = 0;
  for (char d : {',', ';', '\t'}) {
    const size_t n = static_cast<size_t>(std::count(line.begin(), line.end(), d));
    // A tie keeps the earlier delimiter: "a,b;c" holds one of each, so the comma wins and the
    // fields are "a" and "b;c".
    if (n > most) {
      most = n;
      delimiter = d;
    }
  }
  if (most == 0) return 0;
  for (size_t start = 0;;) {
    // When no delimiter is left, find gives npos and min turns it into the line's end, so the last
    // field is checked too. "id,name," ends in an empty field and "id,42" in one without a letter,
    // so both give 0.
    const size_t end = std::min(line.find(delimiter, start), line.size());
    if (!looksLikeName(line.substr(start, end - start))) return 0;
    if (end == line.size()) return delimiter;
    start = end + 1;
  }
}

void warnAboutFirstLine(std::string_view text, ReadNotes& notes) {
  if (text.empty()) return;
  // Without a line feed the whole text is the first line.
  std::string_view line = text.substr(0, std::min(text.find(chars::kLineFeed), text.size()));
  if (line.find('(') != std::string_view::npos) return;
  if (!line.empty() && line.back() == chars::kCarriageReturn) line.remove_suffix(1);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark's bytes are past ASCII, so left in place they would make a first field such as "1"
  // pass as a name.
  if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    line.remove_prefix(kByteOrderMark.size());
  // The first line holds no "(", so one found here stands on a later line.
  const size_t paren = text.find('(');
  notes.warnings.add(WarningKind::kNoQueryLine, 0, "", 0, [&] {
    WarningText w;
    w << "the first line holds no '(', so it is no query line such as 'q(R,S)'";
    if (const char delimiter = csvHeaderDelimiter(line)) {
      // The comma gets no option in the suggested command; only ";" and tab are spelled out.
      w << "; it reads as a CSV header: to join CSV files, use 'reljoin --from-csv "
        << (delimiter == ';'    ? "--delimiter ';' "
            : delimiter == '\t' ? "--delimiter '\\t' "
                                : "")
        << "FILE... OUTPUT'";
    } else if (paren == std::string_view::npos) {
      w << ": the input holds no '(' at all, so the query names no relation and the result is "
           "empty";
    } else {
      w << ": the query's name runs on to the first '(', at line ";
      w.lineOf(paren);
    }
    return w;
  });
}
