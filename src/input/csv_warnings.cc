/*
 * Turns what is found in a CSV file's header and records into worded warnings, all handed to the
 * InputWarnings object under one relation name. The header pass looks at the raw bytes first and
 * then at the attribute names; the records pass takes the events kept from one read and then the
 * counts of those that were not kept. Each text is passed as a callable that captures locals by
 * reference, so it can run only while the call that receives it lasts.
 */
#include "input/csv_warnings.h"

#include <cstring>
#include <map>
#include <string>

#include "input/query_warnings.h"

namespace {

// "1 field", "2 fields".
std::string counted(size_t n, const char* noun) {
  // Only exactly one is singular, so 0 gives "0 fields". The noun must be one that takes a plain
  // "s".
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A delimiter as the command line names it: '\t' for a tab.
std::string optionValueOf(char delimiter) {
  if (delimiter == '\t') return "'\\t'";
  return std::string("'") + delimiter + "'";
}

}  // namespace

void CsvWarnings::emptyFile(size_t at) {
  warnings_.add(WarningKind::kEmptyFile, 0, relation_, at, [&] {
    WarningText text;
    text << "the file holds no header, so ";
    text.relation(relation_) << " has no attributes and no tuples, and a join with it has no "
                                "rows; begin a CSV file with a header row of attribute names";
    return text;
  });
}

void CsvWarnings::utf16() {
  // What a spreadsheet saves as "Unicode text": every other byte of a name
  // or a value is a zero byte, which the reader keeps as it keeps any.
  if (text_.size() < 2) return;
  // The two marks are the same bytes in opposite order, FF FE for little-endian and FE FF for
  // big-endian. The size test above keeps both indexes in range.
  const bool little = text_[0] == '\xFF' && text_[1] == '\xFE';
  const bool big = text_[0] == '\xFE' && text_[1] == '\xFF';
  if (!little && !big) return;
  // Reported at offset 0, where the mark stands, and not at the header's own position.
  warnings_.add(WarningKind::kUtf16, 0, relation_, 0, [&] {
    WarningText text;
    text << "the file begins with a UTF-16 byte-order mark, but reljoin reads a file's bytes as "
            "they are, so every other byte of the names and values of ";
    text.relation(relation_) << " is a zero byte; save the file as UTF-8 (\"CSV UTF-8\")";
    return text;
  });
}

// `at` may be at most the text's size, as substr throws beyond it. At the very end `rest` is empty
// and nothing is reported.
void CsvWarnings::loneCarriageReturn(size_t at) {
  // A file of old Mac line ends has no line feed at all: the reader keeps
  // each CR as a character, and the whole file reads as its header. Only
  // such a file is looked at, once; a CR within quotes is a value's.
  const std::string_view rest = text_.substr(at);
  if (std::memchr(rest.data(), '\n', rest.size()) != nullptr) return;
  bool quoted = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A doubled quote flips the state twice and so leaves it as it was. In a,"x""y" followed by a
    // CR, four quotes come before the CR, so it counts as outside quotes and is reported at `at` +
    // 8.
    if (rest[i] == '"') quoted = !quoted;
    if (rest[i] != '\r' || quoted) continue;
    warnings_.add(WarningKind::kLoneCarriageReturn, 0, relation_, at + i, [&] {
      WarningText text;
      text << "the lines end with a lone CR; reljoin ends a record only at LF or CR LF and "
              "keeps a lone CR as a character, so the whole file reads as the header of ";
      text.relation(relation_) << "; convert the line ends to LF";
      return text;
    });
    // The first CR outside quotes stands for all the others, so a file gets this warning at most
    // once.
    return;
  }
}

void CsvWarnings::header(const std::vector<attr>& attrs, size_t at, char delimiter) {
  utf16();
  loneCarriageReturn(at);
  // Only a header that came out as a single field can have been split by the wrong delimiter in
  // the sense meant here; with two or more, the delimiter in use did split it.
  if (attrs.size() == 1) {
    const char likely = csvHeaderDelimiter(attrs.front().name);
    // A zero stands for no likely delimiter. One equal to the delimiter in use would make the
    // advice pointless.
    if (likely != 0 && likely != delimiter) {
      warnings_.add(WarningKind::kOtherDelimiter, 0, relation_, at, [&] {
        const std::string option = optionValueOf(likely);
        WarningText text;
        text << "the header of ";
        text.relation(relation_) << " is one field, ";
        text.quote(attrs.front().name)
            << ", which reads as names split by " << option << ": reljoin reads the file with "
            << optionValueOf(delimiter) << " as its delimiter, so ";
        text.relation(relation_) << " has one attribute; to split the fields at " << option
                                 << ", use --delimiter " << option;
        return text;
      });
    }
  }
  // The totals are taken in a pass of their own because the warning is given at the second copy,
  // before later ones are met. Both maps are keyed by views into the names in `attrs`, which must
  // not change while the maps are in use.
  std::map<std::string_view, size_t> copies;
  for (const attr& a : attrs) ++copies[a.name];
  std::map<std::string_view, size_t> seen;
  for (size_t i = 0; i < attrs.size(); ++i) {
    const std::string& name = attrs[i].name;
    // An empty name is still counted below, so two empty columns give two warnings here and one
    // for the repeated name.
    if (name.empty()) {
      warnings_.add(WarningKind::kEmptyName, 0, relation_, at, [&] {
        WarningText text;
        text << "field " << (i + 1) << " of the header of ";
        text.relation(relation_) << " is empty, so its attribute has the empty name, which a "
                                    "join matches with the empty name of another file; name "
                                    "every column";
        return text;
      });
    }
    // Equality with 2 gives one warning per repeated name, however many copies follow. For a,b,a,a
    // the count of a reaches 2 at the third field, where the warning says 3 times; the fourth
    // field makes it 3 and is passed over.
    if (++seen[name] != 2) continue;
    warnings_.add(WarningKind::kRepeatedAttribute, 0, relation_, at, [&] {
      const size_t times = copies[name];
      WarningText text;
      text << "attribute ";
      text.quote(name);
      if (times == 2) {
        text << " appears twice in the header of ";
      } else {
        text << " appears " << times << " times in the header of ";
      }
      text.relation(relation_);
      if (times == 2) {
        text << "; reljoin keeps both columns, and a join on ";
      } else {
        text << "; reljoin keeps all " << times << " columns, and a join on ";
      }
      text.quote(name) << " uses the last (or, in the result so far, needs all to agree); give "
                          "each attribute its own name";
      return text;
    });
  }
}

namespace {

// Has to agree with the kinds that eventsOf uses, so that counted events join the worded ones of
// their group. Both kinds of misplaced quote therefore give kStrayQuote; kGroups is only the
// number of groups.
WarningKind kindOf(CsvEventGroup group) {
  switch (group) {
    case kFewerGroup:
      return WarningKind::kFewerFields;
    case kMoreGroup:
      return WarningKind::kMoreFields;
    case kUnclosedGroup:
      return WarningKind::kUnclosedQuote;
    case kQuoteGroup:
    case kGroups:
      break;
  }
  return WarningKind::kStrayQuote;
}

}  // namespace

// Kept events go in before the counts, as the omitted ones of a group come later in the file. With
// five short records of which three were kept, three are added one by one and then a count of 2.
void CsvWarnings::records(const CsvRecords& read, size_t fields) {
  eventsOf(read.events, fields);
  for (size_t g = 0; g < kGroups; ++g) {
    const CsvOmitted& o = read.omitted[g];
    // With a zero count, the position and the two details are only defaults and describe no event.
    if (o.count == 0) continue;
    const CsvEventGroup group = static_cast<CsvEventGroup>(g);
    // The groups about field counts are asked for with `fields`, just as eventsOf asks for them;
    // the quote groups take 0.
    const bool aboutFields = group == kFewerGroup || group == kMoreGroup;
    warnings_.addCounted(warnings_.group(kindOf(group), 0, relation_, aboutFields ? fields : 0),
                         o.count, o.firstPos, o.minDetail, o.maxDetail);
  }
}

void CsvWarnings::eventsOf(const std::vector<CsvEvent>& events, size_t fields) {
  for (const CsvEvent& e : events) {
    // `from` must lie within the text for every kind, even for an unclosed quote, whose warning
    // does not use these bytes, since substr throws past the end.
    const std::string_view bytes = text_.substr(e.from, e.to - e.from);
    switch (e.kind) {
      case CsvEvent::kFewerFields:
      case CsvEvent::kMoreFields: {
        const bool isFewer = e.kind == CsvEvent::kFewerFields;
        const InputWarnings::Group group = warnings_.group(
            isFewer ? WarningKind::kFewerFields : WarningKind::kMoreFields, 0, relation_, fields);
        // The record's own field count goes along with the warning, the same figure whose least
        // and greatest values the omitted events carry. A record a,b under a three-name header has
        // detail 2 and reads "has 2 fields but its header has 3 attributes".
        warnings_.add(group, e.pos, e.detail, [&] {
          WarningText text;
          text << "record ";
          text.quote(bytes) << " of ";
          text.relation(relation_) << " has " << counted(e.detail, "field")
                                   << " but its header has " << counted(fields, "attribute");
          if (isFewer) {
            text << "; reljoin reads the missing fields as empty; write one field for each "
                    "attribute";
          } else {
            text << "; reljoin drops the fields after the first " << fields
                 << "; write one field for each attribute, in quotes where a value holds the "
                    "delimiter";
          }
          return text;
        });
        break;
      }
      case CsvEvent::kUnclosedQuote:
        warnings_.add(WarningKind::kUnclosedQuote, 0, relation_, e.pos, [&] {
          WarningText text;
          text << "the quote that opens a field of ";
          text.relation(relation_) << " here is never closed, so reljoin reads the rest of the "
                                      "file as that field's value; end the field with '\"' "
                                      "(and write a quote inside it as '\"\"')";
          return text;
        });
        break;
      case CsvEvent::kQuoteInField:
        warnings_.add(WarningKind::kStrayQuote, 0, relation_, e.pos, [&] {
          WarningText text;
          text << "field ";
          text.quote(bytes) << " of ";
          text.relation(relation_) << " holds a quote but does not begin with one, so reljoin "
                                      "keeps the quote as a byte of the value; to quote a "
                                      "field, put all of it in quotes and double each quote "
                                      "inside it";
          return text;
        });
        break;
      // Differs from the case above only in wording: here the field did open with a quote, and the
      // position is that of its closing quote.
      case CsvEvent::kTextAfterQuote:
        warnings_.add(WarningKind::kStrayQuote, 0, relation_, e.pos, [&] {
          WarningText text;
          text << "field ";
          text.quote(bytes) << " of ";
          text.relation(relation_) << " goes on after its closing quote, so reljoin keeps the "
                                      "text after the quote as more of the value; put all of "
                                      "the field in quotes and double each quote inside it";
          return text;
        });
        break;
    }
  }
}
