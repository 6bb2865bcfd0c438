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
// reading it. False on any other failure, with errno set.
template <typename Get>
bool readGrowing(std::vector<char>& buffer, Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return false;
    buffer.resize(static_cast<size_t>(needed) + 256);
  }
  errno = ERANGE;
  return false;
}

}  // namespace

bool copyExtendedAttributes(int from, int to) {
  std::vector<char> names(4096);
  if (!readGrowing(names, [&](char* data, size_t size) { return flistxattr(from, data, size); })) {
    return errno == ENOTSUP;
  }
  std::vector<char> value(4096);
  for (size_t at = 0; at < names.size();) {
    const char* name = &names[at];
    at += std::strlen(name) + 1;
    value.resize(value.capacity());
    if (!readGrowing(value,
                     [&](char* data, size_t size) { return fgetxattr(from, name, data, size); })) {
      // Gone since the list was read: nothing to keep.
      if (errno == ENODATA) continue;
      return false;
    }
    // A new file often has some already, as the same security label: those
    // need no setting, which an ordinary user might not be allowed.
    std::vector<char> present(value.size() + 1);
    const ssize_t has = fgetxattr(to, name, present.data(), present.size());
    if (has == static_cast<ssize_t>(value.size()) &&
        std::equal(value.begin(), value.end(), present.begin())) {
      continue;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

#else

bool copyExtendedAttributes(int, int) { return true; }

#endif
