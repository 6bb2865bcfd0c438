#ifndef RELJOIN_INPUT_CSV_READER_H_
#define RELJOIN_INPUT_CSV_READER_H_

#include <memory>
#include <string>
#include <string_view>

#include "input/input_warnings.h"
#include "model/relation.h"
#include "pool/worker_pool.h"

// One relation read from a CSV file: a header row of attribute names, then
// one record per tuple, as RFC 4180 and the files met in practice write them.
// A field in double quotes may hold the delimiter, line ends and "" (one
// quote); records end with LF or CR LF; a UTF-8 byte-order mark before the
// header is dropped; the last record may lack its line end, and an empty
// line at the very end is no record. Values are the bytes as written
// (quotes removed, "" as "), stored escaped (model/field_escape.h) where a
// tuple text cannot hold them as they stand.
//
// Nothing is ever refused: every fault gets a warning (csv_warnings.h) and
// a rule. A record with fewer fields than the header gets empty ones, one
// with more loses the rest; a quote never closed takes the rest of the file
// into its field; a quote inside an unquoted field is a byte of the value.
struct CsvReadResult {
  Relation relation;
  // Some value may hold '"', CR or an escape, so that writing the tuples
  // as CSV must look at their fields; false: every tuple text is a CSV
  // record as it stands.
  bool quotedValues = false;
};

// How the decoded records of a file are laid out.
enum class CsvLayout {
  kPieces,  // in the pieces that read them
  // Where the records open with a quote, side by side in one block, so that
  // a file of decoded records is one run, which a join step takes without
  // copying it (model/tuple_list.h, joinedRun).
  kOneRun,
};

// Reads `text`, a whole file's bytes, which `owner` keeps alive and nobody
// writes to: records that need no decoding become tuple texts in place,
// without a copy. The relation gets `name`, an attribute per header field
// (its type empty), and a tuple per record. `delimiter` separates fields;
// it is none of '"', CR, LF and 0x01.
// The work runs on `pool`'s threads; the result and the warnings are the
// same for every thread count and piece size. Positions in `warnings` are
// offsets into `text`, so InputWarnings::write(text, ...) gives its lines.
// `layout` changes where the tuple texts lie, never what they are.
CsvReadResult readCsvRelation(std::string_view text, const std::shared_ptr<const void>& owner,
                              std::string name, char delimiter, WorkerPool& pool,
                              InputWarnings& warnings, CsvLayout layout = CsvLayout::kPieces);

#endif  // RELJOIN_INPUT_CSV_READER_H_
