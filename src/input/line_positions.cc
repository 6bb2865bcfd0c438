/*
 * Counts line feeds from the previous offset to the new one and keeps the result for the next
 * call.
 */
#include "input/line_positions.h"

#include <cassert>
#include <cstring>

#include "input/char_classes.h"

size_t LinePositions::lineOf(size_t offset) {
  assert(offset >= at_);
  if (offset > text_.size()) offset = text_.size();
  const char* p = text_.data() + at_;
  // The end is exclusive, so a line feed belongs to the line it ends.
  const char* end = text_.data() + offset;
  while (p < end) {
    const void* hit = std::memchr(p, chars::kLineFeed, static_cast<size_t>(end - p));
    if (hit == nullptr) break;
    ++line_;
    p = static_cast<const char*>(hit) + 1;
  }
  at_ = offset;
  return line_;
}
