#ifndef RELJOIN_OUTPUT_WRITE_RESULT_H_
#define RELJOIN_OUTPUT_WRITE_RESULT_H_

#include "input/input_text.h"
#include "join/prepared_stages.h"
#include "model/relation.h"
#include "output/output_stream.h"
#include "pool/worker_pool.h"

// What the output file holds.
enum class OutputForm {
  kTranscript,   // the transcript, one line break, then the result block
  kResultBlock,  // the result block alone: its header line and its tuple lines
  kCsv,          // the result as CSV (output/csv_rows.h)
};

// What the values of a kCsv result may hold, which decides how much of
// each row the CSV writer looks at (output/csv_rows.h).
enum class CsvValues {
  kPlain,    // nothing to quote: every row is a record as it stands
  kRaw,      // a double quote or a carriage return here and there
  kEscaped,  // that, and escaped values (model/field_escape.h)
};

// Writes the transcript of everything `in` has read: the input less the
// characters that the reader left out.
void writeTranscript(const InputText& in, OutputStream& outf);

// Appends the result in `form`, then flushes, and marks `outf` where the
// result's first line begins; whether every byte reached the file,
// outf.status() tells. kTranscript: one line break, the header line
// "result(name type,...)" and one line per tuple, in order; kResultBlock:
// the same without the line break; kCsv: the header record of the attribute
// names and one record per tuple, in order, its values as `values` says
// they may be (kPlain where mayNeedQuotes() is false for every tuple's text).
// Builds the header line's text in result's name, in place of what the name
// held, whatever the form; only the tuples and attributes are read. The
// rows are made on `pool`'s threads, through the stages in `prepared`, which
// must cover result's tuples (join/pipeline.h); the bytes do not depend on
// the threads.
void writeResult(Relation& result, OutputStream& outf, WorkerPool& pool,
                 const PreparedStages& prepared, OutputForm form = OutputForm::kTranscript,
                 CsvValues values = CsvValues::kRaw);

#endif  // RELJOIN_OUTPUT_WRITE_RESULT_H_
