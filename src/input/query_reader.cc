#include "input/query_reader.h"

#include "input/abs_reader.h"
#include "input/char_classes.h"

void readQueryName(InputText& in, std::string& token) {
  abs_reader(in, token, chars::kOpenSet, chars::kSpaces, {});
}

void readQueryLine(InputText& in, std::string& token, std::vector<std::string>& queryList,
                   ReadNotes& notes) {
  ScanEnd end = ScanEnd::kStopped;
  while (!in.atEnd() && end == ScanEnd::kStopped) {
    size_t begin = in.position();
    end = abs_reader(in, token, chars::kCommaSet, chars::kSpaces, chars::kCloseSet);
    queryList.push_back(token);
    if (!token.empty()) {
      const std::string_view text = in.text();
      while (chars::isSpace(text[begin])) ++begin;
    }
    notes.entries.push_back(begin);
  }
  if (end == ScanEnd::kClosed) notes.queryEnd = in.position();
}

void readQueryLine(InputText& in, std::string& token, std::vector<std::string>& queryList) {
  ReadNotes notes;
  readQueryLine(in, token, queryList, notes);
}
