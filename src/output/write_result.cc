#include "output/write_result.h"

#include "join/pipeline.h"
#include "output/progress.h"

void writeTranscript(const InputText& in, OutputStream& outf) {
  for (std::string_view piece : in.transcript()) outf.write(piece);
}

void writeResult(Relation& result, OutputStream& outf, WorkerPool& pool,
                 const PreparedStages& prepared) {
  result.name = "result(";
  for (size_t i = 0; i < result.attrs.size(); ++i) {
    if (i > 0) result.name += ',';
    result.name += attrText(result.attrs[i]);
  }
  result.name += ')';
  outf.put('\n');
  outf.mark();
  outf.write(result.name);
  outf.put('\n');
  writeRows(result.tuples, prepared, pool, [&outf](std::string_view rows) {
    outf.write(rows);
    progressRows(rows);
  });
  outf.flush();
}
