#ifndef RELJOIN_JOIN_ROW_BUFFER_H_
#define RELJOIN_JOIN_ROW_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

// Copies `n` bytes. Rows are made of short pieces, and a library call per
// piece costs more than the copy: up to 32 bytes take two overlapping
// fixed-size copies in line, which read nothing outside the source.
inline void copyBytes(char* dst, const char* src, size_t n) {
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(dst, src, n);
      return;
    }
    char a[16], b[16];
    std::memcpy(a, src, 16);
    std::memcpy(b, src + n - 16, 16);
    std::memcpy(dst, a, 16);
    std::memcpy(dst + n - 16, b, 16);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// Growing bytes whose appends stay in line: the join's inner loops make
// millions of short ones. Memory is reused after clear(), never zeroed.
class RowBuffer {
 public:
  RowBuffer() = default;
  ~RowBuffer() { std::free(data_); }
  RowBuffer(RowBuffer&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  RowBuffer& operator=(RowBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
    return *this;
  }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }
  const char* data() const { return data_; }
  void clear() { size_ = 0; }

  // Room for `n` more bytes; returns where they go. commit(n) keeps them.
  char* reserve(size_t n) {
    if (cap_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void commit(size_t n) { size_ += n; }

  void append(std::string_view bytes) {
    char* p = reserve(bytes.size());
    copyBytes(p, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void push(char c) {
    *reserve(1) = c;
    ++size_;
  }

 private:
  void grow(size_t n) {
    size_t cap = cap_ < 4096 ? 4096 : cap_ * 2;
    while (cap - size_ < n) cap *= 2;
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    cap_ = cap;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// Where made rows go: whole rows, each followed by a line feed, a piece of
// one or more rows at a time.
using RowSink = std::function<void(std::string_view bytes)>;

#endif  // RELJOIN_JOIN_ROW_BUFFER_H_
