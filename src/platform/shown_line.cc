#include "platform/shown_line.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler may touch them.
std::atomic<size_t> gColumns{0};
std::atomic<bool> gEnding{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these");

}  // namespace

// Sequentially consistent: either the handler's gEnding store comes first,
// and the drawer sees it and erases its own line, or the drawer's gColumns
// store does, and the handler sees the columns and erases them after the
// draw's write, which came before that store.
bool recordShownLine(size_t columns) {
  gColumns.store(columns);
  return gEnding.load();
}

size_t takeShownLineForEnding() {
  gEnding.store(true);
  return gColumns.exchange(0);
}
