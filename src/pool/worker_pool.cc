/*
 * Spreads numbered tasks over the calling thread and helper threads that sleep between runs.
 * forEach() publishes a run under mu_ and wakes the helpers; they and the caller, as worker 0,
 * take indexes from next_ until none is left or a task has thrown, and the caller returns once
 * busy_ is back at 0. A side job from startBeside() occupies one helper through the same loop, and
 * waitBeside() waits for its end.
 */
#include "pool/worker_pool.h"

#include "pool/thread_start.h"

WorkerPool::WorkerPool(int threads, size_t morselBytes)
    : threads_(threads < 1 ? 1 : threads), morselBytes_(morselBytes == 0 ? 1 : morselBytes) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : pool_) t.join();
}

void WorkerPool::startThreads() {
  // A system that refuses a thread leaves fewer helpers; the work is the
  // same, only slower, so the refusal is no failure of the run.
  startsTried_ = true;
  // Reserved first, so that push_back() need not allocate while `t` holds a running thread: an
  // exception there would destroy `t` unjoined, which ends the program.
  pool_.reserve(static_cast<size_t>(threads_ - 1));
  for (int w = 1; w < threads_; ++w) {
    std::thread t;
    if (!startThread(t, [this, w] { workerLoop(w); }).ok()) break;
    pool_.push_back(std::move(t));
  }
}

void WorkerPool::forEach(size_t n, const std::function<void(int, size_t)>& task) {
  if (n == 0) return;
  if (threads_ == 1 || n == 1) {
    for (size_t i = 0; i < n; ++i) task(0, i);
    return;
  }
  if (!startsTried_) startThreads();
  {
    std::lock_guard<std::mutex> lock(mu_);
    task_ = &task;
    count_ = n;
    next_ = 0;
    error_ = nullptr;
    ++generation_;
    busy_ = 1;  // the caller
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> lock(mu_);
  --busy_;
  done_.wait(lock, [this] { return busy_ == 0; });
  // Nothing of this run may reach a thread that wakes late.
  task_ = nullptr;
  count_ = 0;
  next_ = 0;
  if (error_) {
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
  }
}

void WorkerPool::work(int worker) {
  for (;;) {
    size_t i;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (next_ >= count_ || error_) return;
      i = next_++;
    }
    try {
      (*task_)(worker, i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mu_);
      if (!error_) error_ = std::current_exception();
      return;
    }
  }
}

bool WorkerPool::startBeside(std::function<void()> side) {
  if (threads_ == 1) return false;
  if (!startsTried_) startThreads();
  if (pool_.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    side_ = std::move(side);
    sideTaken_ = false;
  }
  wake_.notify_all();
  return true;
}

void WorkerPool::waitBeside() {
  std::unique_lock<std::mutex> lock(mu_);
  done_.wait(lock, [this] { return !side_; });
}

void WorkerPool::workerLoop(int worker) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] {
      // After a throw next_ may stay below count_; the generation keeps a helper that has left
      // that run from entering it again and again.
      return stopping_ || (side_ && !sideTaken_) || (generation_ != seen && next_ < count_);
    });
    if (stopping_) return;
    if (side_ && !sideTaken_) {
      sideTaken_ = true;
      lock.unlock();
      side_();
      lock.lock();
      // Cleared only after the call, and under the lock, since waitBeside() takes an empty side_
      // as the sign that the job is over.
      side_ = nullptr;
      sideTaken_ = false;
      done_.notify_all();
      continue;
    }
    seen = generation_;
    // Counted before the lock is released, so forEach() cannot see 0 and return while this helper
    // still uses the caller's task.
    ++busy_;
    lock.unlock();
    work(worker);
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

ParallelRun onThreadsOf(WorkerPool& pool) {
  return [&pool](size_t n, const std::function<void(size_t)>& task) {
    pool.forEach(n, [&task](int, size_t i) { task(i); });
  };
}
