#include "platform/console.h"

#include <iostream>

#include <gtest/gtest.h>

namespace {

// A warning or an error that standard error lost turns a run's success
// into a failure, as a lost line on standard output does; a failure keeps
// its own status.
TEST(StandardError, ALostWriteTurnsSuccessIntoAFailure) {
  const std::ios_base::iostate before = std::cerr.rdstate();
  ASSERT_EQ(withStandardErrorNoted(0), 0);
  std::cerr.setstate(std::ios_base::badbit);
  EXPECT_EQ(withStandardErrorNoted(0), 2);
  EXPECT_EQ(withStandardErrorNoted(1), 1);
  EXPECT_EQ(withStandardErrorNoted(2), 2);
  std::cerr.clear(before);
}

}  // namespace
