#ifndef RELJOIN_INPUT_BLOCK_WARNINGS_H_
#define RELJOIN_INPUT_BLOCK_WARNINGS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "input/read_notes.h"
#include "model/relation.h"

// The warnings about one relation block, given by the block reader as it
// meets each part of the block. Adds them to `notes.warnings`; reads the
// block's name and attributes from `relation` as far as they are read.
class BlockWarnings {
 public:
  // `text` is the whole input; `block` is the block's number, whose place
  // is notes.blocks[block].
  BlockWarnings(ReadNotes& notes, std::string_view text, size_t block, const Relation& relation);

  // Once the name is read: a name built from more than one line, which
  // means a stray line before the header, or text after the query list.
  void name();

  // An attribute name `attrName`, ending at `at`, that no type followed
  // before the ")": it is no attribute.
  void noType(std::string_view attrName, size_t at);

  // The type `type` of attribute `attrName`, whose "(" at `open` the input
  // never closed.
  void unclosedType(std::string_view attrName, std::string_view type, size_t open);

  // An attribute list that the input ended before any ")" closed it.
  void unclosedHeader();

  // Once the attributes are read, `namesAt` giving where each name stands:
  // a name that stands twice.
  void repeatedNames(const std::vector<size_t>& namesAt);

  // The character left out of the transcript after the header's ")", at
  // `at`, or kNowhere when the input ended first: anything but the line end.
  void leftOutAfterHeader(size_t at);

  // Once the attributes are read, before the first tuple line.
  void startTuples() { expected_ = relation_.attrs.size(); }

  // One tuple line starting at `at`, which keeps `kept`, holding `commas`
  // commas; `lostBlanks` when blanks or tabs dropped out of it. Warns of a
  // value count other than the attribute count, or of a line that looks
  // like a header. Costs one compare on a clean line.
  void tuple(size_t at, std::string_view kept, size_t commas, bool lostBlanks) {
    if (commas + 1 != expected_ || lostBlanks) checkTuple(at, kept, commas, lostBlanks);
  }

 private:
  void checkTuple(size_t at, std::string_view kept, size_t commas, bool lostBlanks);

  // One warning of `kind` about this block, at `pos`.
  template <class Describe>
  void add(WarningKind kind, size_t pos, Describe describe) {
    notes_.warnings.add(kind, block_, relation_.name, pos, describe);
  }

  ReadNotes& notes_;
  std::string_view text_;
  size_t block_;
  const Relation& relation_;
  size_t expected_ = 0;
  // The groups of the tuple warnings, made at the first one.
  size_t valueGroup_ = ReadNotes::kNowhere;
  size_t headerGroup_ = ReadNotes::kNowhere;
  // Where the rest of a header line that held text after its ")" begins.
  size_t tupleFromHeader_ = ReadNotes::kNowhere;
};

#endif  // RELJOIN_INPUT_BLOCK_WARNINGS_H_
