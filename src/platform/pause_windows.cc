#include <cstdlib>

#include "platform/pause.h"

// The command shell's own PAUSE: its prompt, in the system's language, and
// its wait. With standard input redirected from a file it takes its key
// from there and returns at once.
void pauseForKey() { static_cast<void>(std::system("PAUSE")); }
