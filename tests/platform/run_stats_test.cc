// The RELJOIN_STATS lines: in a fixed order, however the phases overlap.

#include "platform/run_stats.h"

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The lines with every time and amount taken out, which differ between runs.
std::string withoutNumbers(const std::string& lines) {
  static const std::regex times(": [0-9]+\\.[0-9]{3} s wall, [0-9]+\\.[0-9]{3} s cpu.*");
  return std::regex_replace(lines, times, "");
}

TEST(RunStats, PhasesInTheOrderTheyBegan) {
  RunStats stats(true);
  {
    RunStats::Phase plan("join plan", stats);
    std::optional<RunStats::Phase> transcript(std::in_place, "transcript", stats);
    // The transcript ends on another thread, after an index that began
    // later has ended.
    std::thread writer;
    {
      RunStats::Phase index("index of 2 tuples", stats);
      writer = std::thread([&transcript] { transcript.reset(); });
      writer.join();
    }
    RunStats::Phase later("index of 3 tuples", stats);
  }
  stats.addLine("step 1: 'R' (2 tuples) and 'S' (3 tuples), a product: 6 rows");
  std::ostringstream out;
  stats.write(out);
  EXPECT_EQ(withoutNumbers(out.str()),
            "reljoin: stats: join plan\n"
            "reljoin: stats: transcript\n"
            "reljoin: stats: index of 2 tuples\n"
            "reljoin: stats: index of 3 tuples\n"
            "reljoin: stats: step 1: 'R' (2 tuples) and 'S' (3 tuples), a product: 6 rows\n"
            "reljoin: stats: total\n");
}

TEST(RunStats, NothingWhenNotAsked) {
  RunStats stats(false);
  { RunStats::Phase phase("reading", stats); }
  stats.addLine("step 1");
  std::ostringstream out;
  stats.write(out);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
