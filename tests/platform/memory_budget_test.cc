// The large blocks' budget: blocks past it are refused with std::bad_alloc,
// blocks given back make room again, and kept blocks give way first.

#include "platform/memory_budget.h"

#include <new>

#include <gtest/gtest.h>

#include "platform/huge_allocator.h"
#include "platform/memory_room.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Sets a budget for one test and lifts it afterwards, for the tests after.
// Blocks that earlier tests gave back are kept for reuse and count in the
// budget; a refused request drops them all first.
// What the tests before left taken (a test binary that runs them all in one
// process, as on Windows, may hold blocks of theirs) stays out of the
// figures: each budget comes on top of it.
class BudgetTest : public testing::Test {
 protected:
  void SetUp() override {
    setLargeBlockBudget(0);
    EXPECT_THROW(hugeAllocate(size_t{1} << 30), std::bad_alloc);
  }
  static void budget(unsigned long long bytes) { setLargeBlockBudget(takenFromBudget() + bytes); }
  void TearDown() override { setLargeBlockBudget(~0ull); }
};

TEST_F(BudgetTest, TakesAndGivesBack) {
  budget(10);
  const struct {
    bool take;  // false: give back
    size_t bytes;
    bool taken;
  } steps[] = {
      {true, 4, true},  {true, 6, true},   {true, 1, false},          {false, 6, true},
      {true, 7, false}, {true, 6, true},   {false, 10, true},         {true, 11, false},
      {true, 10, true}, {false, 10, true}, {true, ~size_t{0}, false},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(i++);
    if (s.take) {
      EXPECT_EQ(takeFromBudget(s.bytes), s.taken);
    } else {
      giveBackToBudget(s.bytes);
    }
  }
}

TEST_F(BudgetTest, LargeBlocksPastItAreRefused) {
  budget(12 * kMiB);
  void* first = hugeAllocate(6 * kMiB);
  EXPECT_THROW(hugeAllocate(7 * kMiB), std::bad_alloc);
  void* second = hugeAllocate(6 * kMiB);
  hugeDeallocate(first, 6 * kMiB);
  hugeDeallocate(second, 6 * kMiB);
  // The two blocks are kept for reuse, yet a block that needs their room
  // gets it.
  void* large = hugeAllocate(11 * kMiB);
  EXPECT_THROW(hugeAllocate(5 * kMiB), std::bad_alloc);
  hugeDeallocate(large, 11 * kMiB);
}

TEST_F(BudgetTest, SmallArraysCountToo) {
  budget(1000);
  void* small = hugeAllocate(1000);
  EXPECT_THROW(hugeAllocate(1), std::bad_alloc);
  hugeDeallocate(small, 1000);
  hugeDeallocate(hugeAllocate(1000), 1000);
}

// A mapped block counts as the huge pages that it may take.
TEST_F(BudgetTest, MappedBlocksCountInHugePages) {
  // One byte past the smallest mapped block takes one huge page more.
  const size_t bytes = kMappedBlockBytes + 1;
  budget((kMappedBlockBytes / kHugePageBytes + 1) * kHugePageBytes);
  void* block = hugeAllocate(bytes);
  EXPECT_THROW(hugeAllocate(1), std::bad_alloc);
  hugeDeallocate(block, bytes);
}

// Once the budget follows the room, a block past the room as it is now is
// refused before the system is asked, with the figure and the limit that
// the message names; a block within it is not.
TEST(MemoryRoomBudget, ABlockPastTheRoomIsRefusedWithItsFigure) {
  followMemoryRoom();
  const MemoryRoom room = memoryRoom();
  if (room.bytes == ~0ull) GTEST_SKIP() << "the system tells no room";
  if (room.bytes > (~size_t{0} >> 2)) GTEST_SKIP() << "no block can pass a room that large";
  const size_t past = static_cast<size_t>(room.bytes) + (size_t{1} << 30);
  EXPECT_THROW(hugeAllocate(past), std::bad_alloc);
  const MemoryRefusal refused = lastMemoryRefusal();
  EXPECT_TRUE(refused.any);
  EXPECT_FALSE(refused.refusedBySystem);
  EXPECT_NE(refused.room.limit, MemoryLimit::kNone);
  EXPECT_GE(refused.asked, past);
  EXPECT_LT(refused.mayHold, past);
  void* fits = hugeAllocate(8 * kMiB);
  hugeDeallocate(fits, 8 * kMiB);
}

}  // namespace
