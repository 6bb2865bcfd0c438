#include "platform/signals.h"

// Windows has no file size limit signal, and Ctrl-C ends the process with
// nothing to undo: the output is written in place, and the command shell's
// PAUSE keeps its own console settings.
void installSignalHandling() {}
