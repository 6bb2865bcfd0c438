// The join index: every key's texts in the run's order, on any number of
// threads and partitions, and arrays sized by the texts the index counts
// itself, whatever the run's own count says.

#include "join/join_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "join/key_hash.h"
#include "pool/worker_pool.h"

namespace {

TupleRun runOf(const std::string& text, size_t count) {
  TupleRun run;
  run.data = text.data();
  run.size = text.size();
  run.count = count;
  return run;
}

// The texts of `key`'s group, joined by "|"; "-" for no group.
std::string groupOf(const JoinIndex& index, const std::string& key) {
  const std::string_view values[1] = {key};
  const uint32_t g = index.find(keyHash(values, 1), values);
  if (g == JoinIndex::kNone) return "-";
  std::string texts;
  index.forEachText(g, [&](TupleText t) { texts += (texts.empty() ? "" : "|") + std::string(t); });
  return texts;
}

struct Pool {
  int threads;
  size_t morselBytes;
};

const Pool kPools[] = {
    {1, WorkerPool::kMorselBytes}, {3, WorkerPool::kMorselBytes}, {3, 1}, {7, 5}};

TEST(JoinIndex, FindsEachKeysTextsInTheRunsOrder) {
  const std::string text = "1,a\n2,b\n1,c\n3,d\n1,e";
  for (const Pool& p : kPools) {
    SCOPED_TRACE(p.threads);
    WorkerPool pool(p.threads, p.morselBytes);
    const JoinIndex index(runOf(text, 5), {0}, pool);
    EXPECT_EQ(groupOf(index, "1"), "1,a|1,c|1,e");
    EXPECT_EQ(groupOf(index, "2"), "2,b");
    EXPECT_EQ(groupOf(index, "3"), "3,d");
    EXPECT_EQ(groupOf(index, "4"), "-");
    EXPECT_EQ(groupOf(index, ""), "-");
  }
}

// Enough texts for many partitions, keys repeated far apart.
TEST(JoinIndex, ManyKeysAcrossPartitions) {
  const int kTexts = 200000, kKeys = 70001;
  std::string text;
  for (int i = 0; i < kTexts; ++i) {
    text += std::to_string(i % kKeys) + "," + std::to_string(i) + (i + 1 < kTexts ? "\n" : "");
  }
  for (const Pool& p : kPools) {
    SCOPED_TRACE(p.threads);
    WorkerPool pool(p.threads, p.morselBytes);
    const JoinIndex index(runOf(text, kTexts), {0}, pool);
    for (int key : {0, 5, 70000}) {
      std::string expected;
      for (int i = key; i < kTexts; i += kKeys) {
        expected += (expected.empty() ? "" : "|") + std::to_string(key) + "," + std::to_string(i);
      }
      EXPECT_EQ(groupOf(index, std::to_string(key)), expected);
    }
    EXPECT_EQ(groupOf(index, std::to_string(kKeys)), "-");
  }
}

// A count that the bytes do not bear out (a mapped input that another
// process rewrote says more lines than the reader counted) sizes nothing:
// the index counts the texts itself.
TEST(JoinIndex, CountsTheTextsItself) {
  const std::string text = "1,a\n2,b\n1,c\n3,d\n1,e\n2,f";
  for (size_t claimed : {size_t{2}, size_t{9}}) {
    for (const Pool& p : kPools) {
      SCOPED_TRACE(p.threads);
      WorkerPool pool(p.threads, p.morselBytes);
      const JoinIndex index(runOf(text, claimed), {0}, pool);
      EXPECT_EQ(groupOf(index, "1"), "1,a|1,c|1,e");
      EXPECT_EQ(groupOf(index, "2"), "2,b|2,f");
    }
  }
}

// Keys whose hashes all fall in the first quarter of the partitions fill
// those partitions' slots long before the sketch says they should: the
// table grows, and the partitions that were built already, with keys of
// their own, start again from their texts.
TEST(JoinIndex, GrowsWhenTheKeysLeanToSomePartitions) {
  std::vector<std::string> lean, upper;
  for (int i = 0; lean.size() < 2000 || upper.size() < 40; ++i) {
    const std::string key = std::to_string(i);
    const std::string_view values[1] = {key};
    (keyHash(values, 1) >> 30 == 0 ? lean : upper).push_back(key);
  }
  lean.resize(2000);
  upper.resize(40);
  std::string text;
  std::vector<std::string> texts;
  for (size_t i = 0; i < 60000; ++i) {
    const std::string& key = i % 3 == 0 ? upper[i / 3 % upper.size()] : lean[i % (lean.size() - 1)];
    texts.push_back(key + "," + std::to_string(i));
    text += texts.back() + (i + 1 < 60000 ? "\n" : "");
  }
  for (const Pool& p : kPools) {
    SCOPED_TRACE(p.threads);
    WorkerPool pool(p.threads, p.morselBytes);
    const JoinIndex index(runOf(text, texts.size()), {0}, pool);
    for (const std::string& key : {lean[0], lean[1998], upper[0], upper[39]}) {
      std::string expected;
      for (const std::string& t : texts) {
        if (t.compare(0, key.size() + 1, key + ",") == 0) {
          expected += (expected.empty() ? "" : "|") + t;
        }
      }
      EXPECT_EQ(groupOf(index, key), expected);
    }
  }
}

}  // namespace
