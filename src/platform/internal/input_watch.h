#ifndef RELJOIN_PLATFORM_INTERNAL_INPUT_WATCH_H_
#define RELJOIN_PLATFORM_INTERNAL_INPUT_WATCH_H_

#include <atomic>
#include <functional>

// The mapped inputs that inputCheckpoint() (platform/input_change.h) looks
// at, for the mapping code of each system.
//
// A live InputWatch asks `asBefore` at the checkpoints' pace (from any
// thread, never two at once) whether its file still looks as it did when
// it was mapped; once it says no, or markChanged() was called, every
// checkpoint throws, until the watch ends with its mapping.
class InputWatch {
 public:
  explicit InputWatch(std::function<bool()> asBefore);
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // Async-signal-safe: a bus error's handler calls it.
  void markChanged();
  bool changed() const { return changed_.load(std::memory_order_relaxed); }

 private:
  friend void lookAtWatchedInputs();
  std::function<bool()> asBefore_;
  std::atomic<bool> changed_{false};
};

// Asks every live watch's `asBefore` now; for input_change.cc.
void lookAtWatchedInputs();

#endif  // RELJOIN_PLATFORM_INTERNAL_INPUT_WATCH_H_
