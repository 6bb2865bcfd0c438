#include "platform/output_file.h"

#include "platform/files.h"

// Here the output is still written in place, as a plain open for writing
// does: emptied when opened, and a failed run leaves what was written.

OutputFile::~OutputFile() { discard(); }

int OutputFile::openInPlace(const std::string& path) {
  int error = 0;
  fd_ = openOutputFile(path.c_str(), error);
  if (fd_ < 0) return error;
  mode_ = Mode::kInPlace;
  return 0;
}

int OutputFile::open(const std::string& path) {
  target_ = path;
  return openInPlace(path);
}

int OutputFile::finish() {
  mode_ = Mode::kClosed;
  return 0;
}

void OutputFile::discard() { mode_ = Mode::kClosed; }
