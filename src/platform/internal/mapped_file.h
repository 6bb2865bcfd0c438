#ifndef RELJOIN_PLATFORM_INTERNAL_MAPPED_FILE_H_
#define RELJOIN_PLATFORM_INTERNAL_MAPPED_FILE_H_

#include <cstddef>

#include "platform/input_file.h"
#include "platform/status.h"

struct stat;  // <sys/stat.h>

// POSIX: the bytes of a regular input file as a private mapping of the
// file, for input_file_posix.cc.
//
// Its pages are the page cache's until a byte is changed: reading them
// takes no memory of the process's own and copies nothing, and a change
// (line-end folding) copies only the page that it changes. Another
// process that shrinks the file meanwhile would turn a read of the part
// that vanished into a fatal SIGBUS; instead, the handler maps zero pages
// over that part, notes it (for inputCheckpoint(), platform/input_change.h,
// too), and the read goes on. The run must therefore ask bytes.unchanged()
// before it lets its output stand: false once a part vanished, or once the
// file's size or time of modification differs from `before` (another
// process wrote to it, and a page not yet read would show that write).

// Maps the first before.st_size bytes of the file open at `fd`, whose
// fstat gave `before`, into `bytes`, which then keeps a descriptor of its
// own. Fails, touching nothing, where the system cannot map the file (the
// address-space limit, a file system without mappings, the browser's
// build); the caller reads it instead.
Status mapRegularFile(int fd, const struct stat& before, InputBytes& bytes);

// True when the file open at `fd` still looks as `before` says: the same
// size and nothing past it, the same time of modification. The inode's
// time of change is left out: it moves with a new mode, owner or link too.
bool stillAsBefore(int fd, const struct stat& before);

// Mappings that may be live at once; a further one fails with ENFILE.
constexpr size_t kMostMappedFiles = 8;

#endif  // RELJOIN_PLATFORM_INTERNAL_MAPPED_FILE_H_
