#include "input/line_ends.h"

#include <cstring>

size_t foldLineEnds(char* data, size_t n) {
  const void* first = n == 0 ? nullptr : std::memchr(data, '\r', n);
  if (first == nullptr) return n;
  size_t out = static_cast<size_t>(static_cast<const char*>(first) - data);
  for (size_t in = out; in < n; ++in) {
    if (data[in] == '\r' && in + 1 < n && data[in + 1] == '\n') continue;
    data[out++] = data[in];
  }
  return out;
}

void foldLineEnds(std::string& bytes) { bytes.resize(foldLineEnds(bytes.data(), bytes.size())); }

void foldLineEnds(ByteBuffer& bytes) { bytes.resize(foldLineEnds(bytes.data(), bytes.size())); }
