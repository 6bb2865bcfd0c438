// The worker pool: every task once, on a thread it names, and a failing
// task failing the run alone.

#include "pool/worker_pool.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(WorkerPool, EveryTaskRunsOnceOnAKnownWorker) {
  for (int threads : {1, 2, 5}) {
    WorkerPool pool(threads);
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      // The counters are atomic because tasks may run on several threads at once. They are read
      // right after forEach() returns, so it must not return before its last task has ended.
      std::vector<std::atomic<int>> runs(n);
      std::atomic<bool> workerInRange{true};
      pool.forEach(n, [&](int worker, size_t i) {
        // A bad worker number only clears the flag here; the check waits until the run is over.
        if (worker < 0 || worker >= threads) workerInRange = false;
        ++runs[i];
      });
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
      EXPECT_TRUE(workerInRange);
    }
  }
}

TEST(WorkerPool, AFailingTaskFailsTheRunAndThePoolGoesOn) {
  WorkerPool pool(3);
  EXPECT_THROW(pool.forEach(100,
                            [](int, size_t i) {
                              if (i == 7) throw std::length_error("too large");
                            }),
               std::length_error);
  // The same pool runs again after the exception. 0 + 1 + ... + 9 is 45, so a single skipped or
  // repeated task other than task 0 would change the sum.
  std::atomic<size_t> sum{0};
  pool.forEach(10, [&](int, size_t i) { sum += i; });
  EXPECT_EQ(sum.load(), 45u);
}

TEST(WorkerPool, OnThreadsOfRunsEveryIndexOnce) {
  WorkerPool pool(4, 1);
  std::vector<std::atomic<int>> runs(500);
  // onThreadsOf() gives a callable whose tasks get the index alone, without a worker number.
  onThreadsOf(pool)(runs.size(), [&](size_t i) { ++runs[i]; });
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
}

}  // namespace
