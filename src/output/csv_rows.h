#ifndef RELJOIN_OUTPUT_CSV_ROWS_H_
#define RELJOIN_OUTPUT_CSV_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/attr.h"
#include "output/output_stream.h"

// The result as CSV after RFC 4180, but for the line end: each record ends
// with a line feed alone, as every line that reljoin writes does. A field
// is quoted, with each double quote in it doubled, only where it holds a
// comma, a double quote, a carriage return or a line feed; every other byte
// goes out as it is.

// The header record: the attribute names in order, types left out, and a
// line feed. A name that an earlier attribute has already gets a blank and
// its count: the second "a" is "a 2", the third "a 3" (the next count that
// is free, should some name hold a blank). A result without attributes
// gives "" (one empty field in quotes), never an empty line.
std::string csvHeader(const std::vector<attr>& attrs);

// True when `text` holds a byte that would make a field of a tuple in it
// need quotes: a double quote or a carriage return. (A tuple holds no line
// feed, and its commas separate its values.)
bool mayNeedQuotes(std::string_view text);

// Writes `rows` (whole rows, each ending with a line feed but perhaps the
// last, whose line feed then comes in the next piece; their values
// separated by commas) to `outf` as records: a row without a double quote
// or a carriage return as it is, in stretches of such rows; in any other
// row, each value that holds one quoted. Where `escaped`, the values are
// escaped ones (model/field_escape.h), read from CSV files: a row that
// holds an escape is written with each value turned back, and quoted where
// it then holds a comma, a double quote, a carriage return or a line feed.
void writeCsvRows(std::string_view rows, OutputStream& outf, bool escaped = false);

#endif  // RELJOIN_OUTPUT_CSV_ROWS_H_
