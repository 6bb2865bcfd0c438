#include "platform/process_times.h"

#include <ctime>

// A page's instance has one thread, so its processor time is what clock()
// counts; the browser tells a page nothing of its memory's peak.
double processCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

unsigned long long peakMemoryBytes() { return 0; }

unsigned long long privateMemoryBytes() { return 0; }
