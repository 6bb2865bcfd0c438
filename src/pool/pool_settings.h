#ifndef RELJOIN_POOL_POOL_SETTINGS_H_
#define RELJOIN_POOL_POOL_SETTINGS_H_

#include <memory>
#include <ostream>

#include "pool/worker_pool.h"

// Threads that RELJOIN_THREADS may ask for; more are taken as this many.
constexpr int kMaxThreads = 256;

// The pool that the environment asks for: RELJOIN_THREADS=N threads, by
// default one per processor that the process may use. A value that is not
// a whole number from 1 on gives one warning on `diag` and the default; it
// never fails the run. The tests' morsel size (test_knobs.h) applies where
// the program is linked with it.
std::unique_ptr<WorkerPool> poolFromEnvironment(std::ostream& diag);

#endif  // RELJOIN_POOL_POOL_SETTINGS_H_
