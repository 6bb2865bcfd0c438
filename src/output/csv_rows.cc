#include "output/csv_rows.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "model/field_escape.h"

namespace {

constexpr char kQuote = '"';

// Where `c` first stands in `text` from `from` on, or text.size().
size_t nextOf(std::string_view text, size_t from, char c) {
  // An empty view may have no data at all, which memchr must not be given.
  if (from >= text.size()) return text.size();
  const void* at = std::memchr(text.data() + from, c, text.size() - from);
  return at == nullptr ? text.size()
                       : static_cast<size_t>(static_cast<const char*>(at) - text.data());
}

bool needsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void appendQuoted(std::string_view field, std::string& out) {
  out += kQuote;
  for (char c : field) {
    if (c == kQuote) out += kQuote;
    out += c;
  }
  out += kQuote;
}

// One row, without its line feed, as a record: each value that needs
// quotes quoted, its escapes first turned back where `escaped`.
void writeRecord(std::string_view row, bool escaped, OutputStream& outf) {
  std::string record;
  std::string plain;
  size_t begin = 0;
  for (;;) {
    const size_t comma = std::min(row.find(',', begin), row.size());
    std::string_view field = row.substr(begin, comma - begin);
    if (escaped && holdsEscape(field)) {
      plain.clear();
      appendUnescaped(plain, field);
      field = plain;
    }
    if (needsQuotes(field)) {
      appendQuoted(field, record);
    } else {
      record += field;
    }
    if (comma == row.size()) break;
    record += ',';
    begin = comma + 1;
  }
  outf.write(record);
}

}  // namespace

std::string csvHeader(const std::vector<attr>& attrs) {
  // A result without attributes would give an empty line, which readers
  // skip, taking the first record for the header.
  if (attrs.empty()) return "\"\"\n";
  std::string header;
  // Every name in the header so far, and for each repeated name the count
  // that its last copy got.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, size_t> copies;
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (i > 0) header += ',';
    const std::string& name = attrs[i].name;
    std::string unique = name;
    if (!taken.insert(name).second) {
      // No name of an input file holds a blank, but a CSV file's header
      // may hold "a 2" itself: the search goes on to a count not taken.
      size_t& copy = copies.emplace(name, 1).first->second;
      do {
        unique = name + ' ' + std::to_string(++copy);
      } while (!taken.insert(unique).second);
    }
    // A lone empty name would make an empty line too.
    if (needsQuotes(unique) || (attrs.size() == 1 && unique.empty())) {
      appendQuoted(unique, header);
    } else {
      header += unique;
    }
  }
  header += '\n';
  return header;
}

bool mayNeedQuotes(std::string_view text) {
  return nextOf(text, 0, kQuote) != text.size() || nextOf(text, 0, '\r') != text.size();
}

void writeCsvRows(std::string_view rows, OutputStream& outf, bool escaped) {
  // The next double quote, carriage return and escape from `done` on, each
  // looked for again only once passed, so that a piece is searched once for
  // each.
  size_t done = 0;
  size_t quote = nextOf(rows, 0, kQuote);
  size_t cr = nextOf(rows, 0, '\r');
  size_t escape = escaped ? nextOf(rows, 0, kFieldEscape) : rows.size();
  while (done < rows.size()) {
    const size_t special = std::min({quote, cr, escape});
    if (special == rows.size()) {
      outf.write(rows.substr(done));
      return;
    }
    // The row that holds it, from the line feed before it.
    const size_t before = rows.rfind('\n', special);
    const size_t rowBegin = before == std::string_view::npos || before < done ? done : before + 1;
    const size_t rowEnd = std::min(nextOf(rows, special, '\n'), rows.size());
    outf.write(rows.substr(done, rowBegin - done));
    writeRecord(rows.substr(rowBegin, rowEnd - rowBegin), escaped, outf);
    // A piece may end before its last row's line feed, which comes next.
    if (rowEnd == rows.size()) return;
    outf.put('\n');
    done = rowEnd + 1;
    if (quote < done) quote = nextOf(rows, done, kQuote);
    if (cr < done) cr = nextOf(rows, done, '\r');
    if (escape < done) escape = nextOf(rows, done, kFieldEscape);
  }
}
