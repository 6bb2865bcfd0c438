#ifndef RELJOIN_PLATFORM_INPUT_FILE_H_
#define RELJOIN_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/memory_room.h"
#include "platform/parallel_run.h"
#include "platform/status.h"

// The bytes of an input, writable in place (line-end folding changes them)
// once makeWritable, where set, said yes, and kept alive by `owner`: memory of the process's own
// for what was read, or a private mapping of a regular file (internal/mapped_file.h), whose pages
// the system's file cache holds until a byte is changed.
struct InputBytes {
  std::shared_ptr<void> owner;
  char* data = nullptr;
  size_t size = 0;
  // After a failure with kInputTooLarge: the bytes that the run could hold,
  // and the limit that set them.
  unsigned long long available = 0;
  MemoryRoom limitedBy{~0ull, MemoryLimit::kSystem, 0, false};
  // Set where the bytes are read-only until asked (a mapping, so that a
  // file larger than the memory the system commits maps all the same):
  // makes them writable; false where the system refuses the memory that
  // the changed pages would take. Empty where they are writable already.
  std::function<bool()> makeWritable;
  // Set for a mapping, whose bytes are the file's for as long as the run
  // lasts: false once the file no longer looks as it did when it was
  // mapped, and the bytes may then be anything, zeros among them. The run
  // asks it before its output takes the old one's place; long scans learn
  // it sooner (platform/input_change.h). Empty where the bytes are a copy,
  // which the read checked once and for all.
  std::function<bool()> unchanged;
};

// Which file a run read: on POSIX its device and inode; on Windows its
// volume's serial number and its file index. Both zero where the system
// cannot tell, and for no file at all.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;

  bool known() const { return device != 0 || inode != 0; }
};

// Reads the whole file at `path` (a regular file, a pipe, a FIFO or a
// device) into `bytes`, and says in `identity` which file it was. A regular
// file is mapped, or, where the system cannot map it, read in pieces
// through `parallel`, so that the first touch of the memory it lands in is
// spread over the threads; a file of /proc or /sys, whose size is no size,
// is read as a stream. Fails with kInputTooLarge once the input would
// exceed the memory that the process may still take (memory_room.h),
// rather than let it take all of it, and with kInputChanged when the file
// changed while it was read: its size or its time of modification differs
// after the read from before, or it holds bytes past its size. A change of
// mode, owner, links or name is none: no byte read changes. No check sees
// a rewrite that keeps the size and sets the time of modification back.
Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity);

// Reads standard input from where it stands to its end into `bytes`, as
// readInputFile reads a pipe, whatever it is (a file that the shell
// redirected, too, from its position on), with the same limit, and never
// closes it. `identity` names a file that the output must not replace, and
// stays unknown for a terminal or another device, which a run may read and
// write alike.
Status readStandardInput(InputBytes& bytes, FileIdentity& identity);

// Which stream `path` names where it is a pipe, a FIFO, a socket or a
// character device, which a run can read only once; unknown for any other
// file and where the name names nothing. Asked of the name alone, never by
// an open, which for a FIFO waits for a writer. Unknown on Windows, where a
// pipe tells no file index and an open of its name would take one of its
// instances.
FileIdentity streamIdentityOf(const char* path);

// The same for standard input (`-`).
FileIdentity standardInputStreamIdentity();

#endif  // RELJOIN_PLATFORM_INPUT_FILE_H_
