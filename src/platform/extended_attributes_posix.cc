#include "platform/extended_attributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#ifdef __linux__

namespace {

// Calls `get` (a flistxattr or fgetxattr on a buffer) until the buffer is
// large enough, as the attribute may grow between asking its size and
// reading it.
template <typename Get>
Status readGrowing(std::vector<char>& buffer, Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return Status();
    }
    if (errno != ERANGE) return Status::Error(errno);
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return Status::Error(errno);
    buffer.resize(static_cast<size_t>(needed) + 256);
  }
  return Status::Error(ERANGE);
}

}  // namespace

Status copyExtendedAttributes(int from, int to) {
  std::vector<char> names(4096);
  const Status listed =
      readGrowing(names, [&](char* data, size_t size) { return flistxattr(from, data, size); });
  if (!listed.ok()) return listed.code() == ENOTSUP ? Status() : listed;
  std::vector<char> value(4096);
  for (size_t at = 0; at < names.size();) {
    const char* name = &names[at];
    at += std::strlen(name) + 1;
    value.resize(value.capacity());
    const Status read = readGrowing(
        value, [&](char* data, size_t size) { return fgetxattr(from, name, data, size); });
    if (!read.ok()) {
      // Gone since the list was read: nothing to keep.
      if (read.code() == ENODATA) continue;
      return read;
    }
    // A new file often has some already, as the same security label: those
    // need no setting, which an ordinary user might not be allowed.
    std::vector<char> present(value.size() + 1);
    const ssize_t has = fgetxattr(to, name, present.data(), present.size());
    if (has == static_cast<ssize_t>(value.size()) &&
        std::equal(value.begin(), value.end(), present.begin())) {
      continue;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return Status::Error(errno);
  }
  return Status();
}

#else

Status copyExtendedAttributes(int, int) { return Status(); }

#endif
