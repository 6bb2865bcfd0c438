#ifndef RELJOIN_INPUT_INPUT_FILE_H_
#define RELJOIN_INPUT_INPUT_FILE_H_

#include "model/huge_allocator.h"

// Reads the whole file at `path` (a regular file, a pipe or a FIFO) into
// `bytes`. On failure returns false with `error` set to the system's error
// number; `bytes` is then unspecified. On success `device` and `inode`
// identify the file (on Windows: its volume's serial number and its file
// index; both zero where the system cannot tell).
bool readInputFile(const char* path, ByteBuffer& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode);

// True when `path` names the file identified by `device` and `inode`, through
// any link or spelling.
bool isSameFile(const char* path, unsigned long long device, unsigned long long inode);

#endif  // RELJOIN_INPUT_INPUT_FILE_H_
