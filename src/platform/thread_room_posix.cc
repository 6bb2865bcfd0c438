#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/memory_room.h"
#include "platform/thread_room.h"

namespace {

// The address space that a new thread's stack takes.
unsigned long long stackBytes() {
  unsigned long long bytes = 8ull << 20;
#ifdef __GLIBC__
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) == 0) {
    size_t size = 0;
    if (pthread_attr_getstacksize(&defaults, &size) == 0 && size > 0) bytes = size;
    pthread_attr_destroy(&defaults);
  }
#endif
  return bytes;
}

}  // namespace

int threadsWithinAddressSpace(int threads) {
  const unsigned long long room = addressSpaceRoomBytes();
  if (room == ~0ull || threads <= 1) return threads < 1 ? 1 : threads;
  const unsigned long long quarter = room / 4;
  const unsigned long long stacks = quarter / stackBytes();
  if (stacks < static_cast<unsigned long long>(threads)) {
    threads = stacks < 1 ? 1 : static_cast<int>(stacks);
  }
#ifdef __GLIBC__
  // An arena is reserved as twice its 64 MiB, so that it can be aligned.
  unsigned long long arenas = quarter / (128ull << 20);
  if (arenas < 1) arenas = 1;
  if (arenas > static_cast<unsigned long long>(threads)) arenas = static_cast<unsigned>(threads);
  mallopt(M_ARENA_MAX, static_cast<int>(arenas));
#endif
  return threads;
}
