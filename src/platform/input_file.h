#ifndef RELJOIN_PLATFORM_INPUT_FILE_H_
#define RELJOIN_PLATFORM_INPUT_FILE_H_

#include "platform/input_bytes.h"
#include "platform/status.h"

// Which file was read: on POSIX its device and inode; on Windows its
// volume's serial number and its file index. Both zero where the system
// cannot tell.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// Reads the whole file at `path` (a regular file, a pipe, a FIFO or a
// device) into `bytes`, and says in `identity` which file it was. A regular
// file is read in pieces through `parallel`, so that the first touch of the
// memory it lands in is spread over the threads. Fails with kInputTooLarge
// once the input would exceed the memory that the process may still take
// (memory_room.h), rather than let it take all of it, and with kInputChanged when the file
// changed while it was read.
Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity);

// True when `path` names the file `identity`, through any link or spelling.
bool isSameFile(const char* path, const FileIdentity& identity);

#endif  // RELJOIN_PLATFORM_INPUT_FILE_H_
