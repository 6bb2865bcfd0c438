#include "model/ertek.h"

#include <cstring>

std::string_view Ertek(TupleText text, int32_t n) {
  if (n < 0) return {};
  size_t start = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (start >= text.size()) return {};
    const void* comma = std::memchr(text.data() + start, ',', text.size() - start);
    if (comma == nullptr) return {};
    start = static_cast<size_t>(static_cast<const char*>(comma) - text.data()) + 1;
  }
  size_t end = text.find(',', start);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(start, end - start);
}
