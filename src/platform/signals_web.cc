#include "platform/signals.h"

// A page's instance meets no signal: nothing ends it from outside but the
// page, and its standard output is no pipe that can close.
void installSignalHandling() {}

void reportBrokenPipe() {}
