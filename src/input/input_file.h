#ifndef RELJOIN_INPUT_INPUT_FILE_H_
#define RELJOIN_INPUT_INPUT_FILE_H_

#include <cstddef>
#include <memory>

// The bytes of an input file, writable in place (line-end folding changes
// them) and kept alive by `owner`.
struct InputBytes {
  std::shared_ptr<void> owner;
  char* data = nullptr;
  size_t size = 0;
};

// Reads the whole file at `path` (a regular file, a pipe or a FIFO). Where
// the system allows, a regular file is mapped, not copied: its pages are the
// page cache's until something writes to them. On failure returns false
// with `error` set to the system's error number. On success `device` and
// `inode` identify the file (on Windows: its volume's serial number and its
// file index; both zero where the system cannot tell).
bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode);

// True when `path` names the file identified by `device` and `inode`, through
// any link or spelling.
bool isSameFile(const char* path, unsigned long long device, unsigned long long inode);

#endif  // RELJOIN_INPUT_INPUT_FILE_H_
