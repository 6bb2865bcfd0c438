/*
 * Parses CSV texts byte by byte on one thread, joins them through joinModelRelations and writes
 * the result as CSV again. runCsvModel drives it: readCsvModelFile turns each text into names,
 * records and notes, using a RecordReader that moves through the text and sets notes in the same
 * CsvModelFile. Names and values then go into the join as hex, come back through valueOf, and end
 * up behind the line that headerOf builds.
 */
#include "csv_model.h"

#include <set>

namespace {

// Keeps a view of the text and a reference to the file, so both must outlive the reader. pos_ only
// moves forward, and a call of record() before the end consumes at least one byte, so a loop until
// atEnd() finishes.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter, CsvModelFile& file)
      : text_(text), delimiter_(delimiter), file_(file) {}

  bool atEnd() const { return pos_ == text_.size(); }

  // The fields of the record from here on; afterwards the reader stands at
  // the next record.
  std::vector<std::string> record() {
    // At least one field comes back, even for an empty line. A delimiter as the last byte leads to
    // one more round, which adds an empty field: "a," gives "a" and "".
    std::vector<std::string> fields;
    for (;;) {
      std::string value;
      bool quoted = false;
      if (!atEnd() && text_[pos_] == '"') {
        ++pos_;
        bool closed = false;
        while (!atEnd()) {
          const char c = text_[pos_++];
          if (c != '"') {
            value.push_back(c);
          } else if (!atEnd() && text_[pos_] == '"') {
            value.push_back('"');
            ++pos_;
          } else {
            closed = true;
            break;
          }
        }
        // Reaching this without a closing quote means the text ran out, so line ends and
        // delimiters after the opening quote became part of this last value.
        if (!closed) {
          note(CsvNote::kUnclosedQuote);
          fields.push_back(value);
          return fields;
        }
        quoted = true;
        // The bytes after the closing quote are kept: the loop below appends them, so "ab"cd reads
        // as abcd.
        if (!atEnd() && !fieldEnds()) note(CsvNote::kTextAfterQuote);
      }
      bool stray = false;
      while (!atEnd() && !fieldEnds()) {
        stray = stray || text_[pos_] == '"';
        value.push_back(text_[pos_++]);
      }
      if (stray && !quoted) note(CsvNote::kQuoteInField);
      fields.push_back(value);
      if (atEnd()) return fields;
      const char c = text_[pos_];
      // fieldEnds() held here, so a byte that is neither the delimiter nor LF is the CR of a CR
      // LF, and both bytes are skipped.
      pos_ += c == delimiter_ || c == '\n' ? 1 : 2;
      if (c != delimiter_) return fields;
    }
  }

 private:
  // The delimiter, a LF or a CR LF.
  bool fieldEnds() const {
    // Reads text_[pos_] unchecked, so callers test atEnd() first. A CR without a LF after it is
    // ordinary data.
    const char c = text_[pos_];
    return c == delimiter_ || c == '\n' ||
           (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
  }

  void note(CsvNote n) { file_.notes[static_cast<size_t>(n)] = true; }

  std::string_view text_;
  char delimiter_;
  CsvModelFile& file_;
  size_t pos_ = 0;
};

// Each byte as two hex digits: the model's join keeps values in tuple
// texts of comma-separated fields, which no hex text breaks, and two hex
// texts are equal when their values are.
std::string hexOf(const std::string& value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, since a negative char would index before kDigits. Byte 0xE9 gives "e9".
  for (unsigned char c : value) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string valueOf(std::string_view hex) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

std::vector<std::string> valuesOf(const std::string& tuple) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t comma = tuple.find(',', from);
    // For the last field comma is npos, and substr cuts the huge length to what remains. An empty
    // tuple gives one empty value.
    out.push_back(valueOf(std::string_view(tuple).substr(from, comma - from)));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

// A repeated name gets a blank and the first count from 2 on that no
// earlier column took; a header that would be an empty line is one quoted
// empty field.
std::string headerOf(const std::vector<std::string>& names) {
  if (names.empty()) return "\"\"\n";
  std::string out;
  std::set<std::string> taken;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    std::string unique = names[i];
    // The count is added to the original name, not to the last try: a, a, "a 2" become a, "a 2",
    // "a 2 2".
    for (int n = 2; !taken.insert(unique).second; ++n) unique = names[i] + " " + std::to_string(n);
    if (names.size() == 1 && unique.empty()) {
      out += "\"\"";
    } else {
      appendCsvField(unique, out);
    }
  }
  return out + '\n';
}

}  // namespace

CsvModelFile readCsvModelFile(std::string_view file, char delimiter) {
  CsvModelFile out;
  // Counted before anything is trimmed, and including line feeds inside quotes.
  for (char c : file) out.lines += c == '\n';
  std::string_view text = file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // An empty line at the very end is no record: one line end goes.
  if (!text.empty() && text.back() == '\n') {
    // "a\n\n" loses its last LF, while "a\n" stays as it is because record() consumes that line
    // end itself. A lone "\n" becomes empty and counts as an empty file.
    std::string_view less = text.substr(0, text.size() - 1);
    if (!less.empty() && less.back() == '\r') less.remove_suffix(1);
    if (less.empty() || less.back() == '\n') text = less;
  }
  if (text.empty()) {
    out.notes[static_cast<size_t>(CsvNote::kEmptyFile)] = true;
    return out;
  }
  RecordReader reader(text, delimiter, out);
  out.names = reader.record();
  std::set<std::string> seen;
  for (const std::string& name : out.names) {
    if (name.empty()) out.notes[static_cast<size_t>(CsvNote::kEmptyName)] = true;
    // Names are only noted here and stay as read, so the join sees the repeats; headerOf makes
    // names unique on output.
    if (!seen.insert(name).second) out.notes[static_cast<size_t>(CsvNote::kRepeatedName)] = true;
  }
  while (!reader.atEnd()) {
    std::vector<std::string> record = reader.record();
    if (record.size() < out.names.size())
      out.notes[static_cast<size_t>(CsvNote::kFewerFields)] = true;
    if (record.size() > out.names.size())
      out.notes[static_cast<size_t>(CsvNote::kMoreFields)] = true;
    // Short records are filled with empty values and long ones lose their extra fields, so each
    // tuple has one field per name.
    record.resize(out.names.size());
    out.records.push_back(std::move(record));
  }
  return out;
}

CsvModelRun runCsvModel(const std::vector<std::string>& files, char delimiter,
                        const ModelLimits& limits) {
  CsvModelRun run;
  ModelRun join;
  for (size_t i = 0; i < files.size(); ++i) {
    run.files.push_back(readCsvModelFile(files[i], delimiter));
    const CsvModelFile& file = run.files.back();
    ModelRelation relation;
    relation.name = "f" + std::to_string(i);
    for (const std::string& name : file.names) relation.attrs.push_back({hexOf(name), ""});
    for (const std::vector<std::string>& record : file.records) {
      std::string tuple;
      for (size_t f = 0; f < record.size(); ++f) {
        if (f > 0) tuple += ',';
        tuple += hexOf(record[f]);
      }
      relation.tuples.push_back(std::move(tuple));
    }
    join.queryList.push_back(relation.name);
    join.relations.push_back(std::move(relation));
  }
  if (!joinModelRelations(join, limits)) {
    // The files parsed so far stay in run, but csv is left empty.
    run.tooBig = true;
    return run;
  }
  std::vector<std::string> names;
  for (const ModelAttr& a : join.result.attrs) names.push_back(valueOf(a.name));
  run.csv = headerOf(names);
  for (const std::string& tuple : join.result.tuples) {
    const std::vector<std::string> values = valuesOf(tuple);
    // One empty value would be an empty line, which is no record.
    if (names.size() == 1 && values.front().empty()) {
      run.csv += "\"\"\n";
      continue;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) run.csv += ',';
      appendCsvField(values[i], run.csv);
    }
    run.csv += '\n';
  }
  return run;
}
