// The line-feed search before and past its first checkpoint.

#include "model/line_feed.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

// A line feed at every place around the checkpoints' steps, and none: the
// search finds the first, as a plain search does.
TEST(FindLineFeed, FindsTheFirstWhereverItStands) {
  const size_t step = kInputCheckpointBytes;
  const size_t places[] = {0,    1,        15,        16,           17,       step - 1,
                           step, step + 1, step + 15, 2 * step - 1, 2 * step, 5 * step + 3};
  for (size_t size : {size_t{0}, size_t{1}, step, step + 1, 6 * step}) {
    std::string text(size, 'x');
    EXPECT_EQ(findLineFeed(text.data(), text.data() + size), text.data() + size) << size;
    for (size_t at : places) {
      if (at >= size) continue;
      text.assign(size, 'x');
      text[at] = '\n';
      if (at + 2 < size) text[at + 2] = '\n';
      EXPECT_EQ(findLineFeed(text.data(), text.data() + size), text.data() + at)
          << "size " << size << ", line feed at " << at;
    }
  }
}

}  // namespace
