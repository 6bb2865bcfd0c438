#ifndef RELJOIN_RUN_H_
#define RELJOIN_RUN_H_

#include <ostream>
#include <string_view>

#include "input/input_text.h"
#include "output/output_stream.h"
#include "output/write_result.h"
#include "pool/worker_pool.h"

// Everything between opening the files and the closing text: reads the query
// and the blocks from `inpf`, writes console lines 2 and 3 and the pair
// trace lines to `console`, the warnings about the input to `diag` (naming
// it `inputName`, as standard error may show the command line's name), and
// the result in `form` to `outf`, flushed: with kTranscript after the
// transcript. Opens no file, so a test or a fuzz target can run it on
// memory. The join runs on `pool`'s threads.
void runPhases(InputText& inpf, std::string_view inputName, OutputStream& outf,
               std::ostream& console, std::ostream& diag, WorkerPool& pool,
               OutputForm form = OutputForm::kTranscript);

#endif  // RELJOIN_RUN_H_
