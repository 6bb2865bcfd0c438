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
  writeRows(result.tuples, prepared, pool, [&outf, rewrite, escaped](std::string_view rows) {
    if (rewrite) {
      writeCsvRows(rows, outf, escaped);
    } else {
      outf.write(rows);
    }
    progressRows(rows);
  });
  outf.flush();
}
