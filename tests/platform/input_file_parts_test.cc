// The part of reading the input that every system shares: a stream read to
// its end in whatever amounts the system gives, and a regular file read in
// pieces, both within the memory available.

#include "platform/internal/input_file_parts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/memory_budget.h"

namespace {

// Text whose every byte tells where it stands.
std::string numbered(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

// A stream over `text` that gives at most `most` bytes a call.
std::function<Status(char*, size_t, size_t*)> stream(const std::string& text, size_t most) {
  auto at = std::make_shared<size_t>(0);
  return [&text, most, at](char* to, size_t room, size_t* got) {
    *got = std::min({room, most, text.size() - *at});
    std::copy_n(text.data() + *at, *got, to);
    *at += *got;
    return Status();
  };
}

std::string bytesOf(const InputBytes& bytes) { return std::string(bytes.data, bytes.size); }

TEST(ReadToEnd, GathersEveryByteWhateverEachReadGives) {
  const struct {
    size_t size;
    size_t perRead;
  } cases[] = {
      {0, 1}, {1, 1}, {65536, 7}, {65537, 65536}, {300000, 1}, {1 << 20, 4096}, {3000001, 1 << 30},
  };
  for (const auto& c : cases) {
    const std::string text = numbered(c.size);
    InputBytes bytes;
    ASSERT_TRUE(readToEnd(~0ull, stream(text, c.perRead), bytes).ok()) << c.size;
    EXPECT_TRUE(bytesOf(bytes) == text) << c.size << " bytes, " << c.perRead << " a read";
  }
}

TEST(ReadToEnd, StopsOnceTheInputExceedsTheLimit) {
  const std::string text = numbered(200000);
  for (size_t perRead : {size_t{1}, size_t{5000}, size_t{1} << 20}) {
    InputBytes fits;
    ASSERT_TRUE(readToEnd(text.size(), stream(text, perRead), fits).ok()) << perRead;
    EXPECT_EQ(fits.size, text.size());

    InputBytes over;
    const Status read = readToEnd(text.size() - 1, stream(text, perRead), over);
    EXPECT_EQ(read.code(), kInputTooLarge) << perRead;
    EXPECT_EQ(over.available, text.size() - 1);
    EXPECT_EQ(over.data, nullptr);
  }
}

// A stream of endless bytes.
Status endless(char* to, size_t room, size_t* got) {
  std::memset(to, 'z', room);
  *got = room;
  return Status();
}

// The memory that reading an endless stream takes never passes the limit
// by more than the one byte that tells the input exceeds it: the large
// blocks' budget, set to that, refuses anything more with std::bad_alloc.
TEST(ReadToEnd, TakesNoMoreThanTheLimitOnTheWay) {
  constexpr unsigned long long first = kFirstStreamBytes;
  const unsigned long long limits[] = {0,     1,         4095,      4096,         first - 1,
                                       first, first | 1, 3 * first, 5 * first + 3};
  for (unsigned long long limit : limits) {
    SCOPED_TRACE(limit);
    // On top of what earlier tests in this process left taken.
    setLargeBlockBudget(takenFromBudget() + limit + 1);
    InputBytes over;
    EXPECT_EQ(readToEnd(limit, endless, over).code(), kInputTooLarge);
    EXPECT_EQ(over.available, limit);
    // All of it was given back: an input of `limit` bytes fits again.
    const std::string text = numbered(static_cast<size_t>(limit));
    InputBytes fits;
    ASSERT_TRUE(readToEnd(limit, stream(text, 4096), fits).ok());
    EXPECT_TRUE(bytesOf(fits) == text);
  }
  setLargeBlockBudget(~0ull);
}

TEST(ReadToEnd, FailsAsOutOfMemoryWhenTheBudgetRefuses) {
  setLargeBlockBudget(takenFromBudget() + (3 << 20));
  InputBytes bytes;
  EXPECT_THROW(static_cast<void>(readToEnd(~0ull, endless, bytes)), std::bad_alloc);
  EXPECT_EQ(bytes.data, nullptr);
  setLargeBlockBudget(~0ull);
}

TEST(ReadToEnd, GivesTheFailureOfARead) {
  int calls = 0;
  InputBytes bytes;
  const Status read = readToEnd(
      ~0ull,
      [&calls](char* to, size_t, size_t* got) {
        *got = 0;
        if (++calls == 1) {
          *to = 'x';
          *got = 1;
          return Status();
        }
        return Status::Error(5);
      },
      bytes);
  EXPECT_EQ(read.code(), 5);
  EXPECT_EQ(bytes.data, nullptr);
}

// Runs every task on the calling thread, in order.
void inTurn(size_t n, const std::function<void(size_t)>& task) {
  for (size_t i = 0; i < n; ++i) task(i);
}

TEST(ReadInPieces, ReadsAcrossPiecesAndChecksTheFileAfterwards) {
  for (size_t size : {size_t{1}, kReadPieceBytes, 2 * kReadPieceBytes + 3}) {
    const std::string text = numbered(size);
    size_t pieces = 0;
    const auto piece = [&](char* to, size_t n, size_t offset) {
      ++pieces;
      std::copy_n(text.data() + offset, n, to);
      return Status();
    };
    InputBytes bytes;
    ASSERT_TRUE(readInPieces(
                    size, ~0ull, inTurn, piece, [] { return true; }, bytes)
                    .ok());
    EXPECT_TRUE(bytesOf(bytes) == text) << size;
    EXPECT_EQ(pieces, (size + kReadPieceBytes - 1) / kReadPieceBytes);

    InputBytes changed;
    const Status read = readInPieces(
        size, ~0ull, inTurn, piece, [] { return false; }, changed);
    EXPECT_EQ(read.code(), kInputChanged) << size;
    EXPECT_EQ(changed.data, nullptr);
  }
}

TEST(ReadInPieces, RefusesAFileLargerThanTheLimitBeforeReading) {
  bool read = false;
  InputBytes bytes;
  const Status status = readInPieces(
      1000, 999, inTurn,
      [&read](char*, size_t, size_t) {
        read = true;
        return Status();
      },
      [] { return true; }, bytes);
  EXPECT_EQ(status.code(), kInputTooLarge);
  EXPECT_EQ(bytes.available, 999u);
  EXPECT_FALSE(read);
}

TEST(ReadInPieces, GivesTheFirstPieceThatFailed) {
  InputBytes bytes;
  const Status status = readInPieces(
      3 * kReadPieceBytes, ~0ull, inTurn,
      [](char*, size_t, size_t offset) {
        return offset == 0 ? Status() : Status::Error(static_cast<int>(offset / kReadPieceBytes));
      },
      [] { return true; }, bytes);
  EXPECT_EQ(status.code(), 1);
  EXPECT_EQ(bytes.data, nullptr);
}

}  // namespace
