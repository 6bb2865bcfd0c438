#include "input/relation_reader.h"

#include <algorithm>
#include <cstring>

#include "input/abs_reader.h"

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

// One tuple line: the characters up to the line feed, less blanks, tabs and
// bytes of code 0. Returns 1 when a line feed ended it, 0 at the end of the
// input. Most lines drop nothing and are kept as views of the input.
int readTupleLine(InputText& in, std::string& token, Relation& work) {
  std::string_view rest = in.rest();
  const void* nl = std::memchr(rest.data(), '\n', rest.size());
  std::string_view line =
      nl ? rest.substr(0, static_cast<size_t>(static_cast<const char*>(nl) - rest.data())) : rest;
  int closed = 0;
  if (nl != nullptr) {
    in.advance(line.size() + 1);
    closed = 1;
  } else {
    in.advance(line.size());
    in.markEnd();
  }
  if (std::none_of(line.begin(), line.end(), dropsOut)) {
    if (!line.empty()) work.tuples.appendShared(line, in.owner());
    return line.empty() ? closed : 0;
  }
  token.clear();
  for (char c : line) {
    if (!dropsOut(c)) token.push_back(c);
  }
  if (token.empty()) return closed;
  work.tuples.append(token);
  return 0;
}

}  // namespace

void readRelationBlocks(InputText& in, std::string& token, std::vector<Relation>& relations,
                        Relation& work) {
  while (!in.atEnd()) {
    work.Clear();
    abs_reader(in, token, "(", " \n\t", "(");
    work.name = token;
    readAttributeList(in, token, work);
    // A line that retains no character ends the block; any other is a tuple.
    int closed = 0;
    while (!in.atEnd() && closed == 0) closed = readTupleLine(in, token, work);
    relations.push_back(work);
  }
  work.Clear();
}
