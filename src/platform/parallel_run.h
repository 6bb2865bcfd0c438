#ifndef RELJOIN_PLATFORM_PARALLEL_RUN_H_
#define RELJOIN_PLATFORM_PARALLEL_RUN_H_

#include <cstddef>
#include <functional>

// Runs task(i) once for every i in [0, n), on as many threads as the caller
// likes, and returns when every call has returned. The thread pool, which
// sits above this folder, gives one; the input's reading takes one.
using ParallelRun = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

#endif  // RELJOIN_PLATFORM_PARALLEL_RUN_H_
