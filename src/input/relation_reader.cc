#include "input/relation_reader.h"

#include <algorithm>
#include <cstring>

#include "input/abs_reader.h"
#include "input/line_scan.h"

namespace {

// After the ")" that closes an attribute list: blanks and tabs belong to the
// transcript; the first other character (normally the line feed) is the
// spare one, read beside it.
void readSpareCharacter(InputText& in) {
  std::string_view rest = in.rest();
  size_t n = 0;
  while (n < rest.size() && (rest[n] == ' ' || rest[n] == '\t')) ++n;
  in.advance(n);
  in.readSpare();
}

// An attribute type ends at the first "," or ")" outside its own
// parentheses; the parentheses and commas inside it are kept. Returns 1 when
// a ")" ended it, which ends the attribute list.
int readAttributeType(InputText& in, std::string& token) {
  token.clear();
  size_t depth = 0;
  char c;
  while (!in.atEnd() && in.read(c)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\0') continue;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return 1;
      --depth;
    } else if (c == ',' && depth == 0) {
      return 0;
    }
    token.push_back(c);
  }
  return 0;
}

void readAttributeList(InputText& in, std::string& token, Relation& work) {
  attr scratch;
  int closed = 0;
  while (!in.atEnd() && closed == 0) {
    token.clear();
    closed = 0;
    // A blank, tab or line feed ends a name; empty names (the blank after a
    // comma, say) are read again.
    while (token.empty() && closed == 0 && !in.atEnd()) {
      closed = abs_reader(in, token, " \t\n)", " \n\t", ")");
      token.erase(std::remove(token.begin(), token.end(), ','), token.end());
    }
    if (closed == 1) {
      // A name with no type before the ")" is not an attribute.
      readSpareCharacter(in);
      continue;
    }
    scratch.name = token;
    closed = readAttributeType(in, token);
    scratch.type = token;
    work.attrs.push_back(scratch);
    if (closed == 1) readSpareCharacter(in);
  }
}

bool dropsOut(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// Tuple lines up to the first line that retains no character, or the end of
// the input. A line keeps its characters less blanks, tabs and bytes of code
// 0. Runs of lines that drop nothing, most of any input, are kept as views
// of the input itself; only the other lines are copied.
void readTupleLines(InputText& in, std::string& token, Relation& work) {
  const char* runBegin = nullptr;
  const char* runEnd = nullptr;
  size_t runCount = 0;
  auto endRun = [&] {
    work.tuples.appendLines(std::string_view(runBegin, static_cast<size_t>(runEnd - runBegin)),
                            runCount, in.owner());
    runCount = 0;
  };
  while (!in.atEnd()) {
    std::string_view rest = in.rest();
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    const char* stop = findLineBreakOrDropped(begin, end);
    if (stop != begin && (stop == end || *stop == '\n')) {
      if (runCount == 0) runBegin = begin;
      runEnd = stop;
      ++runCount;
      if (stop == end) {
        in.advance(rest.size());
        in.markEnd();
      } else {
        in.advance(static_cast<size_t>(stop - begin) + 1);
      }
      continue;
    }
    const char* lineEnd = std::find(stop, end, '\n');
    const bool nl = lineEnd != end;
    token.clear();
    for (const char* p = begin; p < lineEnd; ++p) {
      if (!dropsOut(*p)) token.push_back(*p);
    }
    if (nl) {
      in.advance(static_cast<size_t>(lineEnd - begin) + 1);
    } else {
      in.advance(rest.size());
      in.markEnd();
    }
    if (token.empty()) break;  // the line that ends the block
    if (runCount > 0) endRun();
    work.tuples.append(token);
  }
  if (runCount > 0) endRun();
}

}  // namespace

void readRelationBlocks(InputText& in, std::string& token, std::vector<Relation>& relations,
                        Relation& work) {
  while (!in.atEnd()) {
    work.Clear();
    abs_reader(in, token, "(", " \n\t", "(");
    work.name = token;
    readAttributeList(in, token, work);
    readTupleLines(in, token, work);
    relations.push_back(work);
  }
  work.Clear();
}
