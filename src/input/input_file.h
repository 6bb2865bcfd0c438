#ifndef RELJOIN_INPUT_INPUT_FILE_H_
#define RELJOIN_INPUT_INPUT_FILE_H_

#include <sys/types.h>

#include "model/huge_allocator.h"

// Reads the whole file at `path` (a regular file, a pipe or a FIFO) into
// `bytes`. On failure returns false with `error` set to the system's error
// number; `bytes` is then unspecified. On success `device` and `inode`
// identify the file.
bool readInputFile(const char* path, ByteBuffer& bytes, int& error, dev_t& device, ino_t& inode);

// True when `path` names the file identified by `device` and `inode`, through
// any link or spelling.
bool isSameFile(const char* path, dev_t device, ino_t inode);

#endif  // RELJOIN_INPUT_INPUT_FILE_H_
