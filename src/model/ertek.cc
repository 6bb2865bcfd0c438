#include "model/ertek.h"

#include <cstring>

std::string_view Ertek(TupleText text, int32_t n) {
  if (n < 0) return {};
  // Tuple texts are short: a plain loop beats a library call per field.
  const size_t size = text.size();
  size_t start = 0;
  for (int32_t k = 0; k < n; ++k) {
    while (start < size && text[start] != ',') ++start;
    if (start == size) return {};
    ++start;
  }
  size_t end = start;
  while (end < size && text[end] != ',') ++end;
  return text.substr(start, end - start);
}
