// CSV files of thousands of columns: a join on thousands of shared names,
// and a product of files that share none, each finish within a bound that
// only a run whose cost grows with the square of the columns reaches (per
// row, or as pairs of names), with the bytes that nested loops give.

#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/fault_helpers.h"
#include "e2e/run_program.h"

namespace {

using fault::sameBytes;
using fault::WorkDir;

// The tests that limit the address space mean nothing under the
// sanitizers, which reserve terabytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr long long kBoundMs = 60000;

std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t f = 0; f < fields.size(); ++f) text += (f ? "," : "") + fields[f];
  return text + "\n";
}

// One thread and the program's own morsels, so that the bound holds the
// same for every setting of the suite's.
ProgramRun runFromCsv(const WorkDir& dir, const std::vector<std::string>& files,
                      const RunSetup& setup) {
  std::vector<std::string> args = {"RELJOIN_THREADS=1", "RELJOIN_TEST_MORSEL_BYTES=0",
                                   fault::kProgram, "--from-csv"};
  args.insert(args.end(), files.begin(), files.end());
  return runProgram("/usr/bin/env", args, dir.path(), setup);
}

// L has 10,000 columns and R the same names in another order, and one of
// its own; a few of R's rows hold the values of one of L's, the others
// none: the join's key has 10,000 fields, and so few rows agree that the
// check of each key field's share in the result reads every row again.
TEST(WideJoin, ThousandsOfSharedNamesInAnotherOrderJoinWithinABound) {
  constexpr int kColumns = 10000;
  constexpr int kRows = 300;
  std::mt19937 random(3);
  std::vector<std::string> names;
  for (int c = 0; c < kColumns; ++c) names.push_back("c" + std::to_string(c));
  std::vector<int> order(kColumns);  // R's column r is L's order[r]
  for (int c = 0; c < kColumns; ++c) order[c] = c;
  std::shuffle(order.begin(), order.end(), random);

  std::vector<std::vector<std::string>> left(kRows, std::vector<std::string>(kColumns));
  for (auto& row : left) {
    for (std::string& v : row) v = std::to_string(random() % 10);
  }
  std::string l = line(names);
  for (const auto& row : left) l += line(row);

  std::vector<std::string> rightNames;
  for (int r = 0; r < kColumns; ++r) rightNames.push_back(names[order[r]]);
  rightNames.insert(rightNames.begin() + kColumns / 2, "x");
  std::string r = line(rightNames);
  std::string want = line([&] {
    std::vector<std::string> header = names;
    header.push_back("x");
    return header;
  }());
  std::vector<std::vector<std::string>> partners(kRows);  // x of each R row that L's row i meets
  for (int i = 0; i < kRows; ++i) {
    const bool copy = i % 37 == 5;
    const int from = (i * 7) % kRows;
    std::vector<std::string> fields;
    for (int c = 0; c < kColumns; ++c) {
      fields.push_back(copy ? left[from][order[c]] : std::to_string(random() % 10));
    }
    const std::string x = "x" + std::to_string(i);
    fields.insert(fields.begin() + kColumns / 2, x);
    if (copy) partners[from].push_back(x);
    r += line(fields);
  }
  for (int i = 0; i < kRows; ++i) {
    for (const std::string& x : partners[i]) {
      std::vector<std::string> row = left[i];
      row.push_back(x);
      want += line(row);
    }
  }

  WorkDir dir;
  writeFile(dir / "L.csv", l);
  writeFile(dir / "R.csv", r);
  RunSetup setup;
  setup.killAfterMs = kBoundMs;
  const ProgramRun run = runFromCsv(dir, {"L.csv", "R.csv", "out.csv"}, setup);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::string output;
  ASSERT_TRUE(readFile(dir / "out.csv", output));
  EXPECT_TRUE(sameBytes(want, output));
}

// Two files of 20,000 columns each and no name in common: 400,000,000
// pairs of names, whose trace a --from-csv run never prints, so it makes
// none, in far less memory than the pairs' lines would take.
TEST(WideJoin, ManyNamesWithNoneSharedTakeNoMemoryForTheirPairs) {
  constexpr int kColumns = 20000;
  std::vector<std::string> a;
  std::vector<std::string> b;
  std::vector<std::string> values;
  for (int c = 0; c < kColumns; ++c) {
    a.push_back("a" + std::to_string(c));
    b.push_back("b" + std::to_string(c));
    values.push_back(std::to_string(c % 10));
  }
  WorkDir dir;
  writeFile(dir / "A.csv", line(a) + line(values));
  writeFile(dir / "B.csv", line(b) + line(values));
  RunSetup setup;
  setup.killAfterMs = kBoundMs;
  // Far less than the pairs' lines (gigabytes), far more than the run's
  // own needs; the sanitizers' reservations do not fit any such limit.
  if (!kSanitized) setup.limits = {{RLIMIT_AS, 1LL << 30}};
  const ProgramRun run = runFromCsv(dir, {"A.csv", "B.csv", "out.csv"}, setup);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::vector<std::string> header = a;
  header.insert(header.end(), b.begin(), b.end());
  std::vector<std::string> row = values;
  row.insert(row.end(), values.begin(), values.end());
  std::string output;
  ASSERT_TRUE(readFile(dir / "out.csv", output));
  EXPECT_TRUE(sameBytes(line(header) + line(row), output));
}

}  // namespace
