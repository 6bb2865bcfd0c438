#ifndef RELJOIN_INPUT_CSV_WARNINGS_H_
#define RELJOIN_INPUT_CSV_WARNINGS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "input/csv_records.h"
#include "input/input_warnings.h"
#include "model/attr.h"

// The warnings about one CSV file, relation `relation`, whose bytes are
// `text`; each says the rule that the run follows. All go to scope 0 of
// `warnings`: one InputWarnings per file.
class CsvWarnings {
 public:
  CsvWarnings(std::string_view text, std::string_view relation, InputWarnings& warnings)
      : text_(text), relation_(relation), warnings_(warnings) {}

  // A file with no header.
  void emptyFile(size_t at);
  // Once the header, at `at`, is read: names that stand twice, and empty
  // names; and a header of one field that reads, by the two-file call's
  // rule (csvHeaderDelimiter), as names split by a delimiter other than
  // `delimiter`, the one that the run reads the file with.
  void header(const std::vector<attr>& attrs, size_t at, char delimiter);
  // The events of one read of records, after those of the reads before it
  // in file order; `fields` is the header's field count.
  void records(const CsvRecords& read, size_t fields);

 private:
  // A file in UTF-16, by its byte-order mark.
  void utf16();
  // A file whose lines end with a lone CR, from the header at `at` on.
  void loneCarriageReturn(size_t at);
  void eventsOf(const std::vector<CsvEvent>& events, size_t fields);

  std::string_view text_;
  std::string_view relation_;
  InputWarnings& warnings_;
};

#endif  // RELJOIN_INPUT_CSV_WARNINGS_H_
