#include "input/relation_reader.h"

#include <algorithm>
#include <cstring>

#include "input/abs_reader.h"
#include "input/block_warnings.h"
#include "input/char_classes.h"
#include "input/line_scan.h"
#include "input/space_runs.h"
#include "model/line_feed.h"

namespace {

constexpr size_t kNowhere = ReadNotes::kNowhere;

// Takes the run of spaces (chars::isSpace) that the input goes on with.
void skipSpaces(InputText& in) {
  const std::string_view rest = in.rest();
  in.advance(
      static_cast<size_t>(endOfSpaces(rest.data(), rest.data() + rest.size()) - rest.data()));
}

// After the ")" that closes an attribute list: blanks and tabs belong to the
// transcript; the first other character (normally the line feed) is left out
// of it. Returns where that character stood, or kNowhere when the input
// ended first.
size_t leaveOutHeaderEnd(InputText& in) {
  std::string_view rest = in.rest();
  size_t n = 0;
  while (n < rest.size() && chars::isBlankOrTab(rest[n])) ++n;
  in.advance(n);
  const size_t at = n < rest.size() ? in.position() : kNowhere;
  in.leaveOut();
  return at;
}

// An attribute type ends at the first "," or ")" outside its own
// parentheses; the parentheses and commas inside it are kept. Returns
// kClosed when a ")" ended it, which ends the attribute list. When the input
// ends inside the parentheses, `unclosed` is where the outermost "(" stood.
ScanEnd readAttributeType(InputText& in, std::string& type, size_t& unclosed) {
  type.clear();
  size_t depth = 0;
  size_t opened = kNowhere;
  char c;
  while (!in.atEnd()) {
    skipSpaces(in);
    if (!in.read(c)) break;
    if (c == chars::kOpen) {
      if (depth++ == 0) opened = in.position() - 1;
    } else if (c == chars::kClose) {
      if (depth == 0) return ScanEnd::kClosed;
      --depth;
    } else if (c == chars::kComma && depth == 0) {
      return ScanEnd::kStopped;
    }
    type.push_back(c);
  }
  if (depth > 0) unclosed = opened;
  return ScanEnd::kStopped;
}

// The attribute list after a header's "(", up to its ")" or the end of the
// input, into block.attrs. `word` holds each name and type as it is read.
void readAttributeList(InputText& in, std::string& word, Relation& block, BlockWarnings& warn) {
  attr attribute;
  std::vector<size_t> namesAt;
  bool typeRanOut = false;
  ScanEnd end = ScanEnd::kStopped;
  while (!in.atEnd() && end == ScanEnd::kStopped) {
    word.clear();
    // A blank, tab or line feed ends a name; empty names (the blank after a
    // comma, say) are read again.
    while (word.empty() && end == ScanEnd::kStopped && !in.atEnd()) {
      // A run of spaces would take a scan for each: each ends the scan
      // with nothing kept, or drops out (code 0).
      skipSpaces(in);
      end = abs_reader(in, word, chars::kSpaces, chars::kSpaces, chars::kCloseSet);
      word.erase(std::remove(word.begin(), word.end(), chars::kComma), word.end());
    }
    // The character that ended the name stands on the name's line.
    const size_t nameAt = in.position() == 0 ? 0 : in.position() - 1;
    if (end == ScanEnd::kClosed) {
      // A name with no type before the ")" is not an attribute.
      if (!word.empty()) warn.noType(word, nameAt);
      warn.leftOutAfterHeader(leaveOutHeaderEnd(in));
      continue;
    }
    attribute.name = word;
    size_t unclosed = kNowhere;
    end = readAttributeType(in, word, unclosed);
    attribute.type = word;
    block.attrs.push_back(attribute);
    namesAt.push_back(nameAt);
    if (unclosed != kNowhere) {
      warn.unclosedType(attribute.name, attribute.type, unclosed);
      typeRanOut = true;
    }
    if (end == ScanEnd::kClosed) warn.leftOutAfterHeader(leaveOutHeaderEnd(in));
  }
  if (end != ScanEnd::kClosed && !typeRanOut) warn.unclosedHeader();
  warn.repeatedNames(namesAt);
}

// Tuple lines up to the first line that retains no character, or the end of
// the input. A line keeps its characters less blanks, tabs and bytes of code
// 0. Runs of lines that drop nothing, most of any input, are kept as views
// of the input itself; only the other lines are copied, through `kept`.
void readTupleLines(InputText& in, std::string& kept, Relation& block, BlockWarnings& warn) {
  const char* runBegin = nullptr;
  const char* runEnd = nullptr;
  size_t runCount = 0;
  auto endRun = [&] {
    block.tuples.appendLines(std::string_view(runBegin, static_cast<size_t>(runEnd - runBegin)),
                             runCount, in.owner());
    runCount = 0;
  };
  warn.startTuples();
  // Stretches of clean lines with a value per attribute need no look at
  // each line: they join the run whole.
  const bool skips = !block.attrs.empty();
  const size_t commas = block.attrs.size() - 1;
  while (!in.atEnd()) {
    size_t cleanEnd = 0;
    size_t cleanLines = 0;
    if (skips && in.cleanLines().skip(in.position(), commas, cleanEnd, cleanLines)) {
      if (runCount == 0) runBegin = in.text().data() + in.position();
      runEnd = in.text().data() + cleanEnd - 1;  // the last line's line feed
      runCount += cleanLines;
      in.advance(cleanEnd - in.position());
      continue;
    }
    std::string_view rest = in.rest();
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    const TupleLineScan scan = scanTupleLine(begin, end);
    const char* stop = scan.stop;
    if (stop != begin && (stop == end || *stop == chars::kLineFeed)) {
      warn.tuple(in.position(), std::string_view(begin, static_cast<size_t>(stop - begin)),
                 scan.commas, false);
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
    const char* lineEnd = findLineFeed(stop, end);
    const bool nl = lineEnd != end;
    const size_t at = in.position();
    kept.clear();
    size_t commas = 0;
    bool lostBlanks = false;
    for (const char* p = begin; p < lineEnd; ++p) {
      if (chars::dropsOutOfLine(*p)) {
        lostBlanks = lostBlanks || chars::isBlankOrTab(*p);
        continue;
      }
      kept.push_back(*p);
      commas += *p == chars::kComma;
    }
    if (nl) {
      in.advance(static_cast<size_t>(lineEnd - begin) + 1);
    } else {
      in.advance(rest.size());
      in.markEnd();
    }
    if (kept.empty()) break;  // the line that ends the block
    warn.tuple(at, kept, commas, lostBlanks);
    if (runCount > 0) endRun();
    block.tuples.append(kept);
  }
  if (runCount > 0) endRun();
}

}  // namespace

void readRelationBlocks(InputText& in, std::string& justRead, std::vector<Relation>& relations,
                        Relation& block, ReadNotes& notes) {
  while (!in.atEnd()) {
    block.Clear();
    ReadNotes::Block place;
    place.begin = in.position();
    if (abs_reader(in, justRead, chars::kOpenSet, chars::kSpaces, chars::kOpenSet) ==
        ScanEnd::kClosed) {
      place.header = in.position() - 1;
    }
    notes.blocks.push_back(place);
    block.name = justRead;
    BlockWarnings warn(notes, in.text(), notes.blocks.size() - 1, block);
    warn.name();
    readAttributeList(in, justRead, block, warn);
    readTupleLines(in, justRead, block, warn);
    relations.push_back(block);
  }
  block.Clear();
}

void readRelationBlocks(InputText& in, std::string& justRead, std::vector<Relation>& relations,
                        Relation& block) {
  ReadNotes notes;
  readRelationBlocks(in, justRead, relations, block, notes);
}
