#ifndef RELJOIN_MODEL_HUGE_ALLOCATOR_H_
#define RELJOIN_MODEL_HUGE_ALLOCATOR_H_

#include <cstddef>
#include <memory>
#include <new>
#include <string>

// An allocator for the program's few large arrays (the input, indexes, tuple
// lists). Blocks of a few megabytes and more are mapped directly and marked
// for transparent huge pages where the system offers them: the first touch of
// fresh memory is a large share of the whole run's time, and huge pages take
// one fault per 2 MiB instead of one per 4 KiB. Small blocks come from the
// ordinary heap.
void* hugeAllocate(size_t bytes);
void hugeDeallocate(void* p, size_t bytes);

template <class T>
struct HugeAllocator {
  using value_type = T;
  HugeAllocator() = default;
  template <class U>
  HugeAllocator(const HugeAllocator<U>&) {}  // NOLINT: allocators convert implicitly

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(hugeAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { hugeDeallocate(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const HugeAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const HugeAllocator<U>&) const {
    return false;
  }
};

// The whole input lives in one of these.
using ByteBuffer = std::basic_string<char, std::char_traits<char>, HugeAllocator<char>>;

#endif  // RELJOIN_MODEL_HUGE_ALLOCATOR_H_
