#ifndef RELJOIN_JOIN_THREAD_START_H_
#define RELJOIN_JOIN_THREAD_START_H_

#include <system_error>
#include <thread>
#include <utility>

#include "platform/run_stats.h"
#include "platform/test_knobs.h"

// Starts `thread` running `f`. Returns false, with `thread` not started,
// when the system refuses another thread (a process or user limit, as
// `ulimit -u` sets): the caller then does the work on the threads it has,
// down to its own alone.
template <class F>
bool tryStartThread(std::thread& thread, F&& f) {
  if (!testThreadMayStart()) return false;
  try {
    thread = std::thread(std::forward<F>(f));
  } catch (const std::system_error&) {
    return false;
  }
  runStats().threadStarted();
  return true;
}

#endif  // RELJOIN_JOIN_THREAD_START_H_
