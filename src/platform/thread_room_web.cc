#include "platform/thread_room.h"

// The browser build runs on one thread and has no address-space limit.
int threadsWithinAddressSpace(int threads) { return threads < 1 ? 1 : threads; }
