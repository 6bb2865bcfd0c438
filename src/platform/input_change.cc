#include "platform/input_change.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/internal/input_watch.h"

namespace {

// Live watches that found their input changed: the one word that every
// checkpoint reads.
std::atomic<int> gChanged{0};
// The steady clock's time, in milliseconds, before which no checkpoint
// looks at the files again.
std::atomic<long long> gNextLook{0};

std::mutex& watchesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<InputWatch*>& watches() {
  static std::vector<InputWatch*> live;
  return live;
}

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reading the clock costs about as much as scanning a few hundred bytes:
// a thread reads it at every 16th checkpoint, once per 64 KiB of long scans.
constexpr unsigned kCheckpointsPerLook = 16;

}  // namespace

InputWatch::InputWatch(std::function<bool()> asBefore) : asBefore_(std::move(asBefore)) {
  std::lock_guard<std::mutex> lock(watchesMutex());
  watches().push_back(this);
}

InputWatch::~InputWatch() {
  std::lock_guard<std::mutex> lock(watchesMutex());
  auto& live = watches();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (changed_.load()) gChanged.fetch_sub(1);
}

void InputWatch::markChanged() {
  if (!changed_.exchange(true)) gChanged.fetch_add(1);
}

void lookAtWatchedInputs() {
  std::lock_guard<std::mutex> lock(watchesMutex());
  for (InputWatch* watch : watches()) {
    if (!watch->changed() && !watch->asBefore_()) watch->markChanged();
  }
}

void inputCheckpoint() {
  thread_local unsigned passed = 0;
  if (gChanged.load(std::memory_order_relaxed) == 0) {
    if (++passed % kCheckpointsPerLook != 1) return;
    const long long now = nowMs();
    long long next = gNextLook.load(std::memory_order_relaxed);
    // One thread looks; the others go on with what the last look found.
    if (now < next || !gNextLook.compare_exchange_strong(next, now + kInputLookMs)) return;
    lookAtWatchedInputs();
    if (gChanged.load() == 0) return;
  }
  throw InputChangedError();
}
