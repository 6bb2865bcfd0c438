// What the output file does alike on every system; how the new file is
// made and put in the output's place is in output_file_posix.cc,
// output_file_windows.cc and platform_web.cc.

#include "platform/output_file.h"

#include <iostream>
#include <random>

#include "platform/console.h"
#include "platform/internal/files.h"
#include "platform/internal/new_name.h"

Status OutputFile::open(const std::string& path, const FileIdentity& input) {
  return open(path, std::vector<FileIdentity>{input});
}

Status OutputFile::openStandardOutput(const FileIdentity& input) {
  return openStandardOutput(std::vector<FileIdentity>{input});
}

bool OutputFile::isAnInput(unsigned long long device, unsigned long long inode) const {
  for (const FileIdentity& input : inputs_) {
    if (input.known() && input.device == device && input.inode == inode) return true;
  }
  return false;
}

Status OutputFile::openInPlace(const std::string& path) {
  Status opened = openOutputFile(path.c_str(), &fd_);
  if (opened.ok()) mode_ = Mode::kInPlace;
  return opened;
}

Status OutputFile::append(const char* data, size_t n) { return writeAll(fd_, data, n); }

bool OutputFile::isTerminal() const { return isTerminalFile(fd_); }

long long OutputFile::position() const { return regularFilePosition(fd_); }

Status OutputFile::closeDescriptor() {
  if (fd_ < 0) return Status();
  const int fd = fd_;
  fd_ = -1;
  return closeFile(fd);
}

Status OutputFile::commit(const std::function<void()>& inPlace) {
  Status done = closeDescriptor();
  if (done.ok()) done = putInPlace();
  if (done.ok() && inPlace) inPlace();
  // A file in its place is the output now, whatever mode it was opened in.
  if (done.ok()) mode_ = Mode::kClosed;
  discard();
  return done;
}

void OutputFile::discard() {
  // Nothing is left to report: the run has failed already, or is complete.
  static_cast<void>(closeDescriptor());
  release();
  mode_ = Mode::kClosed;
}

std::string freshNewName(const char* letters) {
  static std::minstd_rand random(std::random_device{}());
  const std::string from(letters);
  std::string name = ".reljoin-";
  for (int i = 0; i < 8; ++i) name += from[random() % from.size()];
  return name;
}

void warnNewNameLeft(const std::string& name, const std::string& output, const Status& why) {
  std::cerr << "reljoin: cannot remove '" << shownOnError(name) << "' beside output file '"
            << shownOnError(output) << "': " << why.text() << std::endl;
}
