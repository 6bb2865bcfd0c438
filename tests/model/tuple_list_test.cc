#include "model/tuple_list.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs every task, each on a thread of its own, as a pool with threads to
// spare would.
void onThreads(size_t n, const std::function<void(size_t)>& task) {
  std::vector<std::thread> threads;
  for (size_t i = 0; i < n; ++i) threads.emplace_back(task, i);
  for (std::thread& t : threads) t.join();
}

std::string bytesOf(const TupleRun& run) { return std::string(run.bytes()); }

// A list of several runs is copied into one, a line feed between each two
// runs, whichever way the copy runs and however many pieces it takes: runs
// longer than one piece of the copy, empty texts and a run of one empty
// text among them.
TEST(JoinedRun, CopiesSeveralRunsInOrder) {
  const std::string big(3 << 20, 'x');
  auto owner = std::make_shared<std::string>("a,1\nb,2" + big);
  TupleList list;
  list.appendLines(std::string_view(*owner).substr(0, 3), 1, owner);
  list.append("");
  list.appendLines(*owner, 2, owner);
  list.append("c,3");
  const std::string expected = "a,1\n\n" + *owner + "\nc,3";
  const ParallelRun parallel = onThreads;
  for (const ParallelRun& run : {ParallelRun(), parallel}) {
    const TupleRun joined = joinedRun(list, run);
    EXPECT_EQ(joined.count, 5u);
    EXPECT_EQ(joined.size, expected.size());
    EXPECT_TRUE(bytesOf(joined) == expected) << "the copy differs";
  }
}

// A list of one run is that run, with no copy; a list without texts gives
// no run.
TEST(JoinedRun, OneRunIsNoCopy) {
  auto owner = std::make_shared<std::string>("a\nb");
  TupleList list;
  list.appendLines(*owner, 2, owner);
  EXPECT_EQ(joinedRun(list).data, owner->data());
  EXPECT_EQ(joinedRun(TupleList()).count, 0u);
}

}  // namespace
