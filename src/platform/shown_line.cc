#include "platform/shown_line.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler may touch them.
std::atomic<size_t> gColumns{0};
std::atomic<bool> gEnding{false};
std::atomic<bool> gDrawing{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these");

}  // namespace

// Sequentially consistent: either the handler's gEnding store comes first,
// and a draw that begins after it draws nothing, or the drawer's gDrawing
// store does, and the handler sees the draw in progress and waits for it;
// that draw then sees gEnding in recordShownLine() and erases its line
// itself, as the handler does after it.
bool beginShownLine(size_t columns) {
  gDrawing.store(true);
  if (gEnding.load()) {
    gDrawing.store(false);
    return false;
  }
  if (columns > gColumns.load()) gColumns.store(columns);
  return true;
}

bool recordShownLine(size_t columns) {
  gColumns.store(columns);
  gDrawing.store(false);
  return gEnding.load();
}

void beginEndingShownLine() { gEnding.store(true); }

bool shownLineBeingDrawn() { return gDrawing.load(); }

size_t takeShownLineForEnding() { return gColumns.exchange(0); }
