#ifndef RELJOIN_OUTPUT_WRITE_RESULT_H_
#define RELJOIN_OUTPUT_WRITE_RESULT_H_

#include "input/input_text.h"
#include "join/prepared_stages.h"
#include "join/worker_pool.h"
#include "model/relation.h"
#include "output/output_stream.h"

// Writes the transcript of everything `in` has read: the input less the
// characters that the reader left out.
void writeTranscript(const InputText& in, OutputStream& outf);

// Appends the result block: one line break, the header line
// "result(name type,...)" and one line per tuple, in order; then flushes, so
// the file is complete once this returns. Sets result's name to the header,
// and marks `outf` where the header begins.
// The rows are made on `pool`'s threads; the bytes do not depend on them.
// `prepared`: the result's stages prepared already (join/pipeline.h).
void writeResult(Relation& result, OutputStream& outf, WorkerPool& pool,
                 const PreparedStages& prepared = PreparedStages());

#endif  // RELJOIN_OUTPUT_WRITE_RESULT_H_
