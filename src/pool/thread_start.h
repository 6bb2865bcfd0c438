#ifndef RELJOIN_POOL_THREAD_START_H_
#define RELJOIN_POOL_THREAD_START_H_

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/run_stats.h"
#include "platform/status.h"
#include "platform/test_knobs.h"

// Starts `thread` running `f`. Fails, with `thread` not started, when the
// system refuses another thread (a process or user limit, as `ulimit -u`
// sets), with the system's reason: the caller then does the work on the
// threads it has, down to its own alone.
template <class F>
Status startThread(std::thread& thread, F&& f) {
  if (!testThreadMayStart()) return Status::Error(EAGAIN);
  try {
    thread = std::thread(std::forward<F>(f));
  } catch (const std::system_error& refused) {
    return Status::Error(refused.code().value() != 0 ? refused.code().value() : EAGAIN);
  }
  runStats().threadStarted();
  return Status();
}

#endif  // RELJOIN_POOL_THREAD_START_H_
