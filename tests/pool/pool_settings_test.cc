// The pool that the settings ask for: the tests' morsel size as the fuzz
// target sets it for each of its runs.

#include "pool/pool_settings.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/test_knobs_env.h"

namespace {

TEST(PoolSettings, TakeTheMorselSizeSetForTheRun) {
  const TestKnobs before = testKnobs();
  std::ostringstream diag;
  TestKnobs changed = before;
  changed.morselBytes = before.morselBytes == 5 ? 6 : 5;
  setTestKnobs(changed);
  const size_t first = poolFromEnvironment(diag)->morselBytes();
  changed.morselBytes = 0;
  changed.readInput = !before.readInput;
  setTestKnobs(changed);
  const size_t second = poolFromEnvironment(diag)->morselBytes();
  const bool readInput = testKnobs().readInput;
  // The next tests in this process get the environment's settings again.
  setTestKnobs(before);
  EXPECT_EQ(first, before.morselBytes == 5 ? 6u : 5u);
  EXPECT_EQ(second, WorkerPool::kMorselBytes) << "0 is the program's own size";
  EXPECT_EQ(readInput, !before.readInput);
  EXPECT_EQ(testKnobs().morselBytes, before.morselBytes);
}

}  // namespace
