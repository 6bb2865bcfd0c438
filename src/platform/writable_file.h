#ifndef RELJOIN_PLATFORM_WRITABLE_FILE_H_
#define RELJOIN_PLATFORM_WRITABLE_FILE_H_

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

// Where a stream's bytes go: a file written from its start, one call after
// another. The output file is one; a test puts a string in its place.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Appends all `n` bytes.
  virtual Status append(const char* data, size_t n) = 0;
};

#endif  // RELJOIN_PLATFORM_WRITABLE_FILE_H_
