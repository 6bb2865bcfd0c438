#include "input/block_warnings.h"

#include <cstring>
#include <map>
#include <string>

#include "input/char_classes.h"
#include "input/space_runs.h"
#include "model/line_feed.h"

namespace {

constexpr size_t kNowhere = ReadNotes::kNowhere;

// "1 value", "2 values".
std::string counted(size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Where the line feed at or after `from` stands, or the end of `text`.
size_t lineEndFrom(std::string_view text, size_t from) {
  return static_cast<size_t>(findLineFeed(text.data() + from, text.data() + text.size()) -
                             text.data());
}

// Where the first line feed in [from, to) stands, or `to`. The caller saw
// one there; a mapped input that another process changes may no longer
// hold it, and the search must not run on to the input's end.
size_t lineEndIn(std::string_view text, size_t from, size_t to) {
  const void* nl = std::memchr(text.data() + from, chars::kLineFeed, to - from);
  return nl == nullptr ? to : static_cast<size_t>(static_cast<const char*>(nl) - text.data());
}

bool holdsLineFeed(std::string_view text, size_t from, size_t to) {
  return from < to && std::memchr(text.data() + from, chars::kLineFeed, to - from) != nullptr;
}

// `Name(...)`: a name, then "(" before any comma, and ")" at the end. Only
// asked of a line that lost blanks or tabs, as a header's do: a value such
// as f(x) does not warn.
bool looksLikeHeader(std::string_view kept) {
  const size_t open = kept.find(chars::kOpen);
  return open != std::string_view::npos && open > 0 && kept.back() == chars::kClose &&
         kept.find(chars::kComma) > open;
}

}  // namespace

BlockWarnings::BlockWarnings(ReadNotes& notes, std::string_view text, size_t block,
                             const Relation& relation)
    : notes_(notes), text_(text), block_(block), relation_(relation) {}

void BlockWarnings::name() {
  const ReadNotes::Block& place = notes_.blocks[block_];
  if (place.header == kNowhere) return;
  const char* const text = text_.data();
  const size_t first =
      static_cast<size_t>(endOfSpaces(text + place.begin, text + place.header) - text);
  const size_t last = static_cast<size_t>(startOfSpaces(text + first, text + place.header) - text);
  if (!holdsLineFeed(text_, first, last)) return;

  // The first stray line as written, less the blanks at its end.
  size_t strayEnd = lineEndIn(text_, first, last);
  while (strayEnd > first && chars::isBlankOrTab(text_[strayEnd - 1])) --strayEnd;
  const std::string_view stray = text_.substr(first, strayEnd - first);
  const bool onQueryLine = block_ == 0 && !holdsLineFeed(text_, place.begin, first);
  if (onQueryLine) {
    add(WarningKind::kTextAfterQuery, first, [&] {
      WarningText text;
      text << "text after the query list's ')', ";
      text.quote(stray) << ", became the front of the first relation's name, ";
      text.quote(relation_.name) << " (header at line ";
      text.lineOf(place.header) << "); keep the rest of the query line empty";
      return text;
    });
    return;
  }
  add(WarningKind::kNameFromLines, first, [&] {
    WarningText text;
    text << "text before the header at line ";
    text.lineOf(place.header) << ", from ";
    text.quote(stray) << " on, became the front of the relation name ";
    text.quote(relation_.name) << "; remove it: a line that no block takes joins the next name";
    return text;
  });
}

void BlockWarnings::noType(std::string_view attrName, size_t at) {
  add(WarningKind::kNoType, at, [&] {
    WarningText text;
    text.quote(attrName) << " in the header of ";
    text.relation(relation_.name) << " has no type, so it is not an attribute; write it as ";
    text.quote(std::string(attrName) + " TYPE");
    return text;
  });
}

void BlockWarnings::unclosedType(std::string_view attrName, std::string_view type, size_t open) {
  add(WarningKind::kUnclosedType, open, [&] {
    WarningText text;
    text << "the '(' in the type of attribute ";
    text.quote(attrName) << " of ";
    text.relation(relation_.name) << " is never closed, so the type ran to the end of the input, ";
    text.quote(type) << "; close the parenthesis";
    return text;
  });
}

void BlockWarnings::unclosedHeader() {
  const size_t header = notes_.blocks[block_].header;
  if (header == kNowhere) return;
  add(WarningKind::kUnclosedType, header, [&] {
    WarningText text;
    text << "the header of ";
    text.relation(relation_.name) << " has no ')', so it ran to the end of the input and took "
                                     "every line after it as attributes; ";
    // A "(" in a type takes the first ")" after it, the header's own one
    // too when the type's was left out.
    for (const attr& a : relation_.attrs) {
      if (a.type.find(chars::kOpen) == std::string::npos) continue;
      text << "the '(' in the type of ";
      text.quote(a.name) << " may have taken it; ";
      break;
    }
    text << "close the header with ')'";
    return text;
  });
}

void BlockWarnings::repeatedNames(const std::vector<size_t>& namesAt) {
  const std::vector<attr>& attrs = relation_.attrs;
  if (attrs.size() < 2) return;
  // How often each name stood before: by comparing with every earlier name
  // in a short header, the usual one, and through a map in a long one.
  std::map<std::string_view, size_t> seen;
  auto timesBefore = [&](size_t i) -> size_t {
    if (attrs.size() > 16) return seen[attrs[i].name]++;
    size_t times = 0;
    for (size_t j = 0; j < i; ++j) times += attrs[j].name == attrs[i].name;
    return times;
  };
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (timesBefore(i) != 1) continue;
    add(WarningKind::kRepeatedAttribute, namesAt[i], [&] {
      size_t copies = 0;
      for (const attr& a : attrs) copies += a.name == attrs[i].name;
      WarningText text;
      text << "attribute ";
      text.quote(attrs[i].name);
      if (copies == 2) {
        text << " appears twice in the header of ";
      } else {
        text << " appears " << copies << " times in the header of ";
      }
      text.relation(relation_.name);
      if (copies == 2) {
        text << "; reljoin keeps both columns, and a join on ";
      } else {
        text << "; reljoin keeps all " << copies << " columns, and a join on ";
      }
      text.quote(attrs[i].name) << " uses the last (or, in the result so far, needs all to "
                                   "agree); give each attribute its own name";
      return text;
    });
  }
}

void BlockWarnings::leftOutAfterHeader(size_t at) {
  if (at == kNowhere || text_[at] == chars::kLineFeed) return;
  // What the rest of the line keeps, as far as a quote shows it.
  std::string rest;
  const size_t end = lineEndFrom(text_, at + 1);
  for (size_t i = at + 1; i < end && rest.size() <= 40; ++i) {
    if (!chars::dropsOutOfLine(text_[i])) rest.push_back(text_[i]);
  }
  // The rest of the line is the block's first tuple line, if anything;
  // this warning says all there is to say about it.
  tupleFromHeader_ = at + 1;
  add(WarningKind::kTextAfterHeader, at, [&] {
    WarningText text;
    text << "text after the ')' of the header of ";
    text.relation(relation_.name) << ": reljoin dropped ";
    text.quote(text_.substr(at, 1));
    if (rest.empty()) {
      text << ", and the rest of the line, holding nothing else, ended the block: ";
      text.relation(relation_.name) << " has no tuples";
    } else {
      text << " and read the rest of the line, ";
      text.quote(rest) << ", as a tuple of ";
      text.relation(relation_.name);
    }
    text << "; keep the rest of a header line empty";
    return text;
  });
}

void BlockWarnings::checkTuple(size_t at, std::string_view kept, size_t commas, bool lostBlanks) {
  if (at == tupleFromHeader_) return;
  InputWarnings& warnings = notes_.warnings;
  const size_t header = notes_.blocks[block_].header;
  if (lostBlanks && looksLikeHeader(kept)) {
    if (headerGroup_ == kNowhere) {
      headerGroup_ = warnings.group(WarningKind::kHeaderInBlock, block_, relation_.name);
    }
    warnings.add(headerGroup_, at, 0, [&] {
      WarningText text;
      text.quote(kept) << " looks like a header but is read as a tuple of ";
      text.relation(relation_.name) << ", whose block began at line ";
      text.lineOf(header) << ": no empty line ended that block; put one before this line";
      return text;
    });
    return;
  }
  const size_t values = commas + 1;
  if (values == expected_) return;
  if (valueGroup_ == kNowhere) {
    valueGroup_ = warnings.group(WarningKind::kValueCount, block_, relation_.name, expected_);
  }
  warnings.add(valueGroup_, at, values, [&] {
    WarningText text;
    text << "tuple ";
    text.quote(kept) << " of ";
    text.relation(relation_.name) << " has " << counted(values, "value")
                                  << " but its header (line ";
    text.lineOf(header) << ") has " << counted(expected_, "attribute")
                        << "; it is kept as written, so its values do not line up with the "
                           "attributes; write one value for each attribute";
    return text;
  });
}
