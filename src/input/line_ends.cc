#include "input/line_ends.h"

#include <cstring>

void foldLineEnds(std::string& bytes) {
  const size_t n = bytes.size();
  char* data = bytes.data();
  const void* first = std::memchr(data, '\r', n);
  if (first == nullptr) return;
  size_t out = static_cast<size_t>(static_cast<const char*>(first) - data);
  for (size_t in = out; in < n; ++in) {
    if (data[in] == '\r' && in + 1 < n && data[in + 1] == '\n') continue;
    data[out++] = data[in];
  }
  bytes.resize(out);
}
