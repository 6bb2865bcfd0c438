#ifndef RELJOIN_CSV_RUN_H_
#define RELJOIN_CSV_RUN_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.h"
#include "pool/worker_pool.h"

// A run of `reljoin --from-csv`: each FILE is one relation, and the result
// goes out as CSV.

// One FILE's bytes, kept alive by `owner`, and the name that warnings give
// it (`shown`, as the command line gave it).
struct CsvInput {
  std::string shown;
  std::string relation;  // the relation's name: relationNameOf() the path
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// The relation's name that a FILE's path gives: its last component without
// its extension (from the last '.' on, unless the name starts there), or
// "stdin" for standard input's "-".
std::string relationNameOf(std::string_view path);

// Reads each of `files` as one relation, joins them in the order given
// (each one step, whatever their names), and writes the result as CSV to
// `outf`, flushed. The warnings about the files and the steps go to `diag`,
// each at its FILE and line. Opens no file, so tests and the fuzz target
// run it on memory. The reading and the join run on `pool`'s threads.
void runCsvPhases(const std::vector<CsvInput>& files, char delimiter, OutputStream& outf,
                  std::ostream& diag, WorkerPool& pool);

#endif  // RELJOIN_CSV_RUN_H_
