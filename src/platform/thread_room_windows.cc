#include "platform/thread_room.h"

// Windows has no address-space limit for a process to meet.
int threadsWithinAddressSpace(int threads) { return threads < 1 ? 1 : threads; }
