#include <cstring>

#include <windows.h>

#include "platform/growing_pages.h"

namespace {

size_t pageRounded(size_t bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  return (bytes + page - 1) / page * page;
}

}  // namespace

GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

// The range for `most` bytes is reserved at once, which takes address
// space but no memory; pages are committed as the block grows into them
// and decommitted as it shrinks. Where the address space has no room for
// the whole range, a range as large as asked is reserved, and outgrowing it
// moves the block.
bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  const size_t wanted = pageRounded(bytes);
  const size_t held = pageRounded(size_);  // committed
  if (wanted > room_) {
    // 64-bit Windows gives a process 128 TiB of address space.
    size_t range = most_ > (size_t{1} << 45) ? size_t{1} << 45 : pageRounded(most_);
    if (range < wanted) range = wanted;
    void* fresh = VirtualAlloc(nullptr, range, MEM_RESERVE, PAGE_READWRITE);
    if (fresh == nullptr) {
      range = wanted;
      fresh = VirtualAlloc(nullptr, range, MEM_RESERVE, PAGE_READWRITE);
    }
    if (fresh == nullptr) return false;
    if (VirtualAlloc(fresh, wanted, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      VirtualFree(fresh, 0, MEM_RELEASE);
      return false;
    }
    if (data_ != nullptr) {
      std::memcpy(fresh, data_, size_);
      VirtualFree(data_, 0, MEM_RELEASE);
    }
    data_ = static_cast<char*>(fresh);
    room_ = range;
  } else if (wanted > held) {
    if (VirtualAlloc(data_ + held, wanted - held, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      return false;
    }
  } else if (wanted < held) {
    VirtualFree(data_ + wanted, held - wanted, MEM_DECOMMIT);
  }
  size_ = bytes;
  return true;
}
