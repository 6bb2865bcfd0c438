/*
 * Runs memchr over bounded steps, each preceded by a checkpoint.
 */
#include "model/line_feed.h"

#include <algorithm>
#include <cstring>

const char* findFarLineFeed(const char* from, const char* end) {
  for (const char* p = from; p < end;) {
    inputCheckpoint();
    // The last step shrinks to what remains, keeping memchr within end.
    const size_t n = std::min(kInputCheckpointBytes, static_cast<size_t>(end - p));
    if (const void* nl = std::memchr(p, '\n', n)) return static_cast<const char*>(nl);
    p += n;
  }
  return end;
}
