// Cutting runs into stretches: every text in exactly one stretch, and the
// texts counted the same whatever the stretch size.

#include "join/line_split.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_pool.h"

namespace {

TupleRun runOf(const std::string& texts, size_t count) {
  return TupleRun{texts.data(), texts.size(), count, nullptr};
}

TEST(Stretches, CountEveryTextOnceForEveryStretchSize) {
  std::string mixed;
  for (int i = 0; i < 3000; ++i) mixed += std::string(static_cast<size_t>(i % 37), 'x') + "\n";
  mixed += "last";
  // Nothing but line feeds: every byte is a text's end, past what one byte
  // per place can count in a single pass.
  const std::string empties(20000, '\n');
  const struct {
    const char* what;
    const std::string& texts;
    size_t count;
  } runs[] = {
      {"texts of many lengths", mixed, 3001},
      {"empty texts only", empties, 20001},
  };
  for (const auto& r : runs) {
    const TupleRun run = runOf(r.texts, r.count);
    for (size_t bytes : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(r.what) + ", stretches of " + std::to_string(bytes));
      const Stretches stretches(run, bytes, testPool());
      EXPECT_EQ(stretches.total(), r.count);
      size_t seen = 0;
      for (size_t c = 0; c < stretches.count(); ++c) {
        EXPECT_EQ(stretches.firstLine(c), seen);
        seen += stretches.forEachCountedLine(c, [](TupleText) {});
      }
      EXPECT_EQ(seen, r.count);
    }
  }
}

}  // namespace
