#ifndef RELJOIN_PLATFORM_INPUT_FILE_H_
#define RELJOIN_PLATFORM_INPUT_FILE_H_

#include "platform/file_identity.h"
#include "platform/input_bytes.h"
#include "platform/status.h"

// Reads the whole file at `path` (a regular file, a pipe, a FIFO or a
// device) into `bytes`, and says in `identity` which file it was. A regular
// file is read in pieces through `parallel`, so that the first touch of the
// memory it lands in is spread over the threads. Fails with kInputTooLarge
// once the input would exceed the memory that the process may still take
// (memory_room.h), rather than let it take all of it, and with kInputChanged
// when the file changed while it was read: its size, its time of
// modification or its time of change (of its inode: any write, or a time
// set back by hand) differs after the read from before.
Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity);

// Reads standard input from where it stands to its end into `bytes`, as
// readInputFile reads a pipe, whatever it is (a file that the shell
// redirected, too, from its position on), with the same limit, and never
// closes it. `identity` names a file that the output must not replace, and
// stays unknown for a terminal or another device, which a run may read and
// write alike.
Status readStandardInput(InputBytes& bytes, FileIdentity& identity);

#ifdef _WIN32
// True when `path` names the file `identity`, through any link or spelling.
bool isSameFile(const char* path, const FileIdentity& identity);
#endif

#endif  // RELJOIN_PLATFORM_INPUT_FILE_H_
