/*
 * Makes the pool on the first call and shares it afterwards.
 */
#include "support/test_pool.h"

#include <iostream>
#include <memory>

#include "pool/pool_settings.h"

WorkerPool& testPool() {
  static std::unique_ptr<WorkerPool> pool = poolFromEnvironment(std::cerr);
  return *pool;
}
