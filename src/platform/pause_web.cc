#include "platform/pause.h"
#include "platform/signal_cleanup.h"

// A page has no terminal to wait at: the run ends at once, as it does
// wherever nobody can see the wait.
void pauseForKey() {}

// Nothing changes a terminal's settings here.
void restorePausedTerminal() {}
