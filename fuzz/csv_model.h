#ifndef RELJOIN_FUZZ_CSV_MODEL_H_
#define RELJOIN_FUZZ_CSV_MODEL_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reference_model.h"

// The plain second rendering of `reljoin --from-csv`: each file read one
// byte at a time by a small CSV reader into values as plain strings, the
// relations joined left to right by the model's own join
// (joinModelRelations), and the result written by a plain CSV writer. It
// shares no code with the program: not its reader, its escapes nor its
// writer.

// What a file's warnings tell of, each kind once.
enum class CsvNote {
  kFewerFields,     // a record with fewer fields than the header
  kMoreFields,      // one with more
  kUnclosedQuote,   // a quoted field never closed
  kQuoteInField,    // a quote inside a field that does not begin with one
  kTextAfterQuote,  // text after a quoted field's closing quote
  kRepeatedName,    // a header name that stands twice
  kEmptyName,       // an empty header name
  kEmptyFile,       // no header at all
  kCount
};

struct CsvModelFile {
  std::vector<std::string> names;                 // the header's fields
  std::vector<std::vector<std::string>> records;  // padded or cut to the header's width
  std::array<bool, static_cast<size_t>(CsvNote::kCount)> notes{};
  size_t lines = 1;  // the file's lines, counted by its line feeds
};

struct CsvModelRun {
  bool tooBig = false;  // a limit was reached; nothing below is meaningful
  std::vector<CsvModelFile> files;
  std::string csv;  // OUTPUT: the header record and one record per tuple
};

// Reads `file`, fields separated by `delimiter`.
CsvModelFile readCsvModelFile(std::string_view file, char delimiter);

// Reads every file and joins them in order, within `limits`.
CsvModelRun runCsvModel(const std::vector<std::string>& files, char delimiter,
                        const ModelLimits& limits);

#endif  // RELJOIN_FUZZ_CSV_MODEL_H_
