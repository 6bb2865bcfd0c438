#ifndef RELJOIN_PLATFORM_HUGE_ALLOCATOR_H_
#define RELJOIN_PLATFORM_HUGE_ALLOCATOR_H_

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
//
// The sizes are public so that tests place their blocks about them: blocks
// from kMappedBlockBytes on are mapped, and a mapped block counts in the
// budget below as whole huge pages, which is what it takes once written.
constexpr size_t kMappedBlockBytes = size_t{4} << 20;
constexpr size_t kHugePageBytes = size_t{2} << 20;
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

// An array of `n` T that is never initialised: whoever fills it is the
// first to touch its pages, so filling it on several threads spreads that
// cost too. T must be trivial.
template <class T>
class HugeArray {
 public:
  HugeArray() = default;
  explicit HugeArray(size_t n) { reset(n); }
  ~HugeArray() { hugeDeallocate(data_, size_ * sizeof(T)); }
  HugeArray(const HugeArray&) = delete;
  HugeArray& operator=(const HugeArray&) = delete;

  void reset(size_t n) {
    hugeDeallocate(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(hugeAllocate(n * sizeof(T)));
    size_ = n;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

// Bytes that a run builds up by appending: the rows of a stored join step,
// tuple runs joined into one, and an input that a test makes from a
// string. The input file's own bytes are elsewhere: a private mapping of a
// regular file (internal/mapped_file.h), or memory that its reading took
// (internal/input_file_parts.h).
using ByteBuffer = std::basic_string<char, std::char_traits<char>, HugeAllocator<char>>;

#endif  // RELJOIN_PLATFORM_HUGE_ALLOCATOR_H_
