// libFuzzer target of the CSV reader alone: reads the input as one CSV file
// and aborts, so that libFuzzer keeps the input, when anything that must
// hold for every file does not:
//   - the relation, its tuples' values and the warnings are the same on
//     one thread with the program's own pieces and on several threads with
//     tiny pieces, laid out as one run (the first byte chooses the
//     delimiter, the threads and the piece size; the rest is the file);
//   - every tuple has one field per attribute, and no tuple text holds a
//     line feed;
//   - a file that gave no warning, written again with every field quoted,
//     reads back to the same attributes and values.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/csv_reader.h"
#include "join/pipeline.h"
#include "model/field_escape.h"

namespace {

struct Read {
  std::vector<std::string> attrs;
  std::vector<std::vector<std::string>> rows;
  std::string warnings;
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "csv_fuzz: " << what << '\n';
  std::abort();
}

Read readAll(const std::string& bytes, char delimiter, WorkerPool& pool,
             CsvLayout layout = CsvLayout::kPieces) {
  auto owner = std::make_shared<const std::string>(bytes);
  InputWarnings warnings;
  const CsvReadResult result =
      readCsvRelation(*owner, owner, "f", delimiter, pool, warnings, layout);
  Read read;
  for (const attr& a : result.relation.attrs) read.attrs.push_back(a.name);
  size_t count = 0;
  for (const TupleSegment& s : result.relation.tuples.segments()) count += s.base.count;
  const std::vector<std::string> tuples = collectTuples(result.relation.tuples, pool);
  check(tuples.size() == count, "a tuple text holds a line feed");
  for (const std::string& tuple : tuples) {
    std::vector<std::string> row;
    size_t from = 0;
    for (;;) {
      const size_t comma = tuple.find(',', from);
      std::string value;
      appendUnescaped(value, std::string_view(tuple).substr(from, comma - from));
      row.push_back(std::move(value));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    check(row.size() == read.attrs.size(), "a tuple without one field per attribute");
    read.rows.push_back(std::move(row));
  }
  std::ostringstream out;
  warnings.write(*owner, "f", out);
  read.warnings = out.str();
  return read;
}

void appendQuoted(std::string& out, const std::string& value) {
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t shape = data[0];
  const char delimiters[] = {',', ';', '\t', '|'};
  const char delimiter = delimiters[shape & 3];
  const int threads = 2 + ((shape >> 2) & 7);
  const size_t morsel = 1 + ((shape >> 5) & 7);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  static WorkerPool one(1);
  WorkerPool many(threads, morsel);
  const Read want = readAll(bytes, delimiter, one);
  const Read got = readAll(bytes, delimiter, many, CsvLayout::kOneRun);
  check(got.attrs == want.attrs, "the attributes depend on the threads");
  check(got.rows == want.rows, "the values depend on the threads");
  check(got.warnings == want.warnings, "the warnings depend on the threads");

  if (want.warnings.empty() && !want.attrs.empty()) {
    std::string again;
    for (const std::vector<std::string>& row : {want.attrs}) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) again.push_back(delimiter);
        appendQuoted(again, row[i]);
      }
      again.push_back('\n');
    }
    for (const std::vector<std::string>& row : want.rows) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) again.push_back(delimiter);
        appendQuoted(again, row[i]);
      }
      again.push_back('\n');
    }
    const Read back = readAll(again, delimiter, one);
    check(back.attrs == want.attrs, "the attributes do not read back");
    check(back.rows == want.rows, "the values do not read back");
    check(back.warnings.empty(), "a file written back warns");
  }
  return 0;
}
