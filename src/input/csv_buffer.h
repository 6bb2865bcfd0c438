#ifndef RELJOIN_INPUT_CSV_BUFFER_H_
#define RELJOIN_INPUT_CSV_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/huge_allocator.h"

// Where a read of CSV records puts the texts it decodes: a block of its
// own, or a window that the caller lends it in a larger block, so that the
// decoded pieces of a file can end up side by side without a copy. Texts
// that outgrow the window move to a block of their own, and the window is
// never written past its end. The bytes are uninitialised until written.
class CsvBuffer {
 public:
  CsvBuffer() = default;
  CsvBuffer(const CsvBuffer&) = delete;
  CsvBuffer& operator=(const CsvBuffer&) = delete;
  CsvBuffer(CsvBuffer&&) = default;
  CsvBuffer& operator=(CsvBuffer&&) = default;

  // Writes from here on into [at, at + capacity), which nobody else touches
  // while this buffer is used; the buffer must be empty.
  void useWindow(char* at, size_t capacity) {
    own_.reset();
    data_ = at;
    capacity_ = capacity;
    size_ = 0;
  }
  // True when the texts are in the lent window.
  bool inWindow() const { return data_ != nullptr && !own_; }
  // Moves texts in the window to a block of their own.
  void leaveWindow() {
    if (inWindow()) grow(0);
  }
  // The block of its own that holds the texts, for a caller that keeps
  // them: null when they are in a window (or there are none).
  std::shared_ptr<const void> ownBlock() const { return own_; }

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }

  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const char* p, size_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) grow(n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void append(size_t n, char c) {
    if (n == 0) return;
    if (capacity_ - size_ < n) grow(n);
    std::memset(data_ + size_, c, n);
    size_ += n;
  }
  // The bytes after the texts that may be written before extend() counts
  // them in: spare() of them at tail().
  size_t spare() const { return capacity_ - size_; }
  char* tail() { return data_ + size_; }
  void extend(size_t n) { size_ += n; }
  // Drops the bytes from `n` on; `n` is at most size().
  void truncate(size_t n) { size_ = n; }
  void reserve(size_t n) {
    if (n > capacity_) grow(n - size_);
  }

 private:
  // Moves the texts to a block of their own with room for `more` bytes.
  void grow(size_t more);

  std::shared_ptr<HugeArray<char>> own_;
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

#endif  // RELJOIN_INPUT_CSV_BUFFER_H_
