#include "output/write_result.h"

#include "join/tuple_stream.h"

namespace {
void writeRow(void* context, std::string_view head, std::string_view tail) {
  OutputStream& outf = *static_cast<OutputStream*>(context);
  outf.write(head);
  outf.write(tail);
  outf.put('\n');
}
}  // namespace

void writeTranscript(const InputText& in, OutputStream& outf) {
  for (std::string_view piece : in.transcript()) outf.write(piece);
}

void writeResult(Relation& result, OutputStream& outf) {
  result.name = "result(";
  for (size_t i = 0; i < result.attrs.size(); ++i) {
    if (i > 0) result.name += ',';
    result.name += result.attrs[i].name;
    result.name += ' ';
    result.name += result.attrs[i].type;
  }
  result.name += ')';
  outf.put('\n');
  outf.write(result.name);
  outf.put('\n');
  forEachTuple(result.tuples, writeRow, &outf);
  outf.flush();
}
