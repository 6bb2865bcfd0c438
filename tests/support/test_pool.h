#ifndef RELJOIN_TESTS_SUPPORT_TEST_POOL_H_
#define RELJOIN_TESTS_SUPPORT_TEST_POOL_H_

#include "pool/worker_pool.h"

// The pool that the tests' environment asks for (RELJOIN_THREADS,
// RELJOIN_TEST_MORSEL_BYTES), as the program makes it: running the suite
// with several threads and tiny morsels takes every join of every test
// across many morsel boundaries.
WorkerPool& testPool();

#endif  // RELJOIN_TESTS_SUPPORT_TEST_POOL_H_
