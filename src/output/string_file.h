#ifndef RELJOIN_OUTPUT_STRING_FILE_H_
#define RELJOIN_OUTPUT_STRING_FILE_H_

#include <cstddef>
#include <string>

#include "platform/writable_file.h"

// A file in memory: what a test or the fuzz target writes to in place of
// the output file. Never fails.
class StringFile : public WritableFile {
 public:
  Status append(const char* data, size_t n) override {
    contents.append(data, n);
    return Status();
  }

  std::string contents;
};

#endif  // RELJOIN_OUTPUT_STRING_FILE_H_
