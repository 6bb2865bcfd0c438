#include "output/write_result.h"

#include "join/pipeline.h"
#include "output/csv_rows.h"
#include "output/progress.h"

void writeTranscript(const InputText& in, OutputStream& outf) {
  for (std::string_view piece : in.transcript()) outf.write(piece);
}

void writeResult(Relation& result, OutputStream& outf, WorkerPool& pool,
                 const PreparedStages& prepared, OutputForm form, CsvValues values) {
  result.name = "result(";
  for (size_t i = 0; i < result.attrs.size(); ++i) {
    if (i > 0) result.name += ',';
    result.name += attrText(result.attrs[i]);
  }
  result.name += ')';
  if (form == OutputForm::kTranscript) outf.put('\n');
  outf.mark();
  if (form == OutputForm::kCsv) {
    outf.write(csvHeader(result.attrs));
  } else {
    outf.write(result.name);
    outf.put('\n');
  }
  // Rows with nothing to quote are records as they stand: the CSV costs
  // nothing beyond the block's copy.
  const bool rewrite = form == OutputForm::kCsv && values != CsvValues::kPlain;
  const bool escaped = values == CsvValues::kEscaped;
  auto put = [&outf, rewrite, escaped](std::string_view rows) {
    if (rewrite) {
      writeCsvRows(rows, outf, escaped);
    } else {
      outf.write(rows);
    }
  };
  // A record of one empty value, which a result of one attribute read from
  // CSV may have, would be an empty line: readers skip it, and last in a
  // file it is no record. It goes out as "", as the header does.
  const bool oneColumn = form == OutputForm::kCsv && result.attrs.size() == 1;
  bool rowStart = true;  // the next byte of the rows begins a row
  writeRows(result.tuples, prepared, pool, [&](std::string_view rows) {
    if (oneColumn) {
      size_t from = 0;
      for (size_t p = 0; p < rows.size();) {
        const size_t lineFeed = rows.find('\n', p);
        if (lineFeed == std::string_view::npos) {
          rowStart = false;
          break;
        }
        if (lineFeed == p && rowStart) {
          put(rows.substr(from, p - from));
          outf.write("\"\"");
          from = p;
        }
        rowStart = true;
        p = lineFeed + 1;
      }
      put(rows.substr(from));
    } else {
      put(rows);
    }
    progressRows(rows);
  });
  outf.flush();
}
