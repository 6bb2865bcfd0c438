#ifndef RELJOIN_POOL_WORKER_POOL_H_
#define RELJOIN_POOL_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel_run.h"

// The threads that read and fold the input, scan it for clean lines, build
// the join's indexes and make its rows. The calling
// thread is one of them: a pool of one thread starts no thread at all, and
// the others start only when work first comes in more than one piece, so a
// small input never pays for them.
class WorkerPool {
 public:
  // Bytes of tuple text per morsel: the unit that one thread takes at a
  // time. Large enough to make the cost of taking one vanish, small enough
  // that both cores get work from a few megabytes on.
  static constexpr size_t kMorselBytes = size_t{64} << 10;

  // `threads` >= 1. `morselBytes` other than the default serves tests, which
  // cross many morsel boundaries on small inputs.
  explicit WorkerPool(int threads, size_t morselBytes = kMorselBytes);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return threads_; }
  // Threads worth giving `bytes` of work: one per morsel, at most threads(),
  // at least one; so small work starts no thread.
  int threadsFor(size_t bytes) const {
    const size_t morsels = bytes / morselBytes_;
    return morsels >= static_cast<size_t>(threads_) ? threads_
                                                    : static_cast<int>(morsels > 0 ? morsels : 1);
  }
  size_t morselBytes() const { return morselBytes_; }

  // Calls task(worker, i) once for every i in [0, n), in increasing order of
  // i as threads become free, with `worker` in [0, threads()) naming the
  // thread, so that tasks can keep scratch per thread. Returns when every
  // call has returned. If a call throws, the calls not yet started are
  // skipped and the first exception is thrown here. Not reentrant: a task
  // must not call forEach().
  void forEach(size_t n, const std::function<void(int worker, size_t i)>& task);

  // Runs `side` on one of the pool's own threads, beside the calls of forEach()
  // that the caller makes meanwhile, in which that thread then takes no part
  // until `side` returns: the run never has more than threads() threads.
  // False, with nothing run, when the pool has no thread to spare (one
  // thread, or a system that starts none). `side` must not throw. After a
  // true answer, waitBeside() must be called before the pool goes.
  bool startBeside(std::function<void()> side);
  // Returns once the `side` of startBeside() has returned.
  void waitBeside();

 private:
  void startThreads();
  void workerLoop(int worker);
  void work(int worker);

  const int threads_;
  const size_t morselBytes_;
  std::vector<std::thread> pool_;
  bool startsTried_ = false;  // a refused start is not tried again

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stopping_ = false;
  unsigned long generation_ = 0;  // one per forEach()
  const std::function<void(int, size_t)>* task_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;  // the next i to hand out
  int busy_ = 0;     // threads inside work() for this generation
  std::exception_ptr error_;
  std::function<void()> side_;  // startBeside()'s work, until it returned
  bool sideTaken_ = false;      // a thread runs side_
};

// Runs tasks on `pool`'s threads for the code below the pool (reading,
// folding, the line scan), which knows no pool. `pool` must outlive the
// answer.
ParallelRun onThreadsOf(WorkerPool& pool);

#endif  // RELJOIN_POOL_WORKER_POOL_H_
