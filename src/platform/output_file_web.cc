// The page's output file lives in the memory of one run's instance, which
// the page creates afresh for every run: there is no earlier output to keep,
// no other user, and no owner, permission bits or links to carry over. So
// the file is written in place, and a run that fails removes it, leaving no
// output, as a failed run that would have made a new file does elsewhere.

#include <cerrno>

#include <unistd.h>

#include "platform/output_file.h"

Status OutputFile::open(const std::string& path, const FileIdentity& input) {
  // Memory makes no unnamed files, so there is never a second descriptor;
  // the page names its input and output itself, never alike.
  static_cast<void>(unnamed_);
  input_ = input;
  kept_ = -1;
  target_ = path;
  return openInPlace(path);
}

Status OutputFile::openStandardOutput(const FileIdentity& input) {
  input_ = input;
  kept_ = -1;
  // No name to remove when the run fails: the bytes have gone out already.
  target_.clear();
  fd_ = dup(STDOUT_FILENO);
  if (fd_ < 0) return Status::Error(errno);
  mode_ = Mode::kInPlace;
  return Status();
}

Status OutputFile::putInPlace() { return Status(); }

void OutputFile::release() {
  if (mode_ == Mode::kInPlace && !target_.empty()) unlink(target_.c_str());
}
