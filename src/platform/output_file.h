#ifndef RELJOIN_PLATFORM_OUTPUT_FILE_H_
#define RELJOIN_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "platform/status.h"
#include "platform/writable_file.h"

// The file that a run writes its result to.
//
// Where it can, the run writes into a new file in the output's folder, and
// that file takes the output's place only once it is complete (commit()). A
// run that fails, or that a signal ends, then leaves an existing output byte
// for byte as it was and leaves no new file behind. This is done when the
// output, after following symbolic links, is a regular file with one link
// that the run may write, or does not exist yet. The new file gets the old
// one's permission bits, owner and extended attributes (ACLs among them; a
// new output: 0666 less the umask); a symbolic link stays a link, and the
// file it points to is replaced.
//
// These are opened, emptied and written in place, as a plain open for
// writing would: a file with more than one hard link (but in another user's
// ground, see below, where the link may be that user's trap), a file that
// is a mount point (bound over its name), a FIFO, a device, a file in a
// folder where no new file may be created (no permission), or one whose
// owner or extended attributes the new file could not keep. The caller's
// standard output or error (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or any
// name of the same file) is neither emptied nor replaced: the run writes
// through that descriptor, at its position.
//
// POSIX: the path is looked up one folder at a time, and every decision is
// made from what was opened, never from a name looked up earlier, so that
// another user renaming files in a shared folder meanwhile cannot aim the
// writes elsewhere. In a sticky folder that every user may write to (/tmp),
// a symbolic link, a file or a FIFO owned neither by this process's user
// nor by the folder's owner is refused with EACCES, whatever the system's
// protected_* settings: such a link is not followed, and such a file is not
// opened. A folder that another user controls (isAnotherUsersGround) is
// treated alike: a link of that user's leads only to that user's own files
// (walkPath), a FIFO or device of theirs is refused with EACCES, and a file
// with several links there is replaced, never written in place (EACCES
// where it cannot be). Each of these is decided from what was opened: the
// open descriptor's own fstat. More than 40 symbolic links on the way fail
// with ELOOP.
//
// On Windows the new file always has a name (.reljoin-*.tmp beside the
// output) and takes the output's place through ReplaceFileW, which keeps the
// old file's attributes and security, or MoveFileExW for a new output. A
// file with several hard links, a device, a reparse point (a symbolic link
// or a junction) and a file in a folder where no new file may be created are
// written in place.
class OutputFile : public WritableFile {
 public:
  // With `unnamed` false the new file always has a (hidden) name while it is
  // written, as on file systems that cannot make unnamed files; tests use it.
  explicit OutputFile(bool unnamed = true);
  // Closes the file, and removes the new file unless commit() succeeded.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing. Fails as opening the output in place would
  // when it can be neither replaced nor opened; with kOutputIsTheInput,
  // touching nothing, when it is the file `input` (or any of `inputs`),
  // however it is named; and
  // with the reason, touching nothing, when the new file cannot be made for
  // any reason but one of those that the class comment names for writing
  // in place (no space, no inodes, a quota, descriptors, memory, an I/O
  // error). At most one OutputFile of a process may be open at a time.
  Status open(const std::string& path, const FileIdentity& input = FileIdentity());
  Status open(const std::string& path, const std::vector<FileIdentity>& inputs);
  // Opens the caller's standard output for writing, at its position,
  // neither emptied nor replaced, as open() opens /dev/stdout: fails with
  // kOutputIsTheInput, touching nothing, when it is the file `input` (or
  // any of `inputs`).
  Status openStandardOutput(const FileIdentity& input = FileIdentity());
  Status openStandardOutput(const std::vector<FileIdentity>& inputs);

  // Only between a successful open() and commit().
  Status append(const char* data, size_t n) override;

  // True when the output is written into a new file that replaces it.
  bool replaces() const { return mode_ == Mode::kUnnamed || mode_ == Mode::kHidden; }
  // True when that new file takes the place of an existing file (on Linux
  // by exchanging their names, then removing the old one).
  bool replacesExisting() const { return replaces() && overExisting_; }

  // Only between a successful open() and commit(): true when the output is
  // a terminal (/dev/stderr or /dev/tty on one, say), which shows what the
  // run writes.
  bool isTerminal() const;
  // Only between a successful open() and commit(): where the next byte goes
  // in the output's file (counting what the file held before the run, for
  // one written in place, as `>> log` with OUTPUT /dev/stdout is); -1 where
  // the output is no regular file.
  long long position() const;

  // Closes the file and puts the new file in the output's place. On failure
  // (of the close too, which may be the first to tell that a write was
  // lost) the output is as it was before the run. On success `inPlace`, if
  // given, runs as soon as the new file has the output's name, before the
  // old file is removed (which may take a while for a large one).
  Status commit(const std::function<void()>& inPlace = {});

 private:
  enum class Mode { kClosed, kInPlace, kUnnamed, kHidden };
  // What each system keeps besides the descriptor, and its own steps of
  // open(): output_file_posix.cc, output_file_windows.cc, platform_web.cc.
  struct System;

  Status openInPlace(const std::string& path);
  Status closeDescriptor();
  // Closes the file; removes the new file unless it took the output's
  // place.
  void discard();
  // What differs between the systems: putting the complete new file in the
  // output's place, and removing an unfinished one and closing what open()
  // kept besides the file.
  Status putInPlace();
  void release();

  bool unnamed_;
  // True when `device` and `inode` name one of inputs_.
  bool isAnInput(unsigned long long device, unsigned long long inode) const;

  std::vector<FileIdentity> inputs_;
  bool overExisting_ = false;
  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  std::unique_ptr<System> system_;
};

#endif  // RELJOIN_PLATFORM_OUTPUT_FILE_H_
