#ifndef RELJOIN_MODEL_ARENA_H_
#define RELJOIN_MODEL_ARENA_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// Append-only byte storage whose bytes never move, so views into it stay
// valid for the arena's whole life. One allocation serves many texts.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Reserves `n` bytes and returns where to write them; valid until the
  // arena dies. Call `commit` with the same n once they are written.
  char* reserve(size_t n);
  void commit(size_t n) { used_ += n; }

  // Copies `text` in and returns the stored copy.
  std::string_view store(std::string_view text);

 private:
  struct Chunk {
    char* data;
    size_t size;
  };
  std::vector<Chunk> chunks_;
  char* cur_ = nullptr;
  size_t used_ = 0;
  size_t cap_ = 0;
};

#endif  // RELJOIN_MODEL_ARENA_H_
