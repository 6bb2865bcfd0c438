#include "platform/cpu_count.h"

// The browser build has no threads: they would need the page served with
// cross-origin isolation headers, which a plain static host does not send.
int usableProcessors() { return 1; }
