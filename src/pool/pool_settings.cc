#include "pool/pool_settings.h"

#include <cstdlib>
#include <string>

#include "platform/cpu_count.h"
#include "platform/test_knobs.h"
#include "platform/thread_room.h"
#include "platform/visible_text.h"

namespace {

// A whole number from 1 up to `max`, written in decimal digits alone: the
// number; anything else that is not all digits, or 0: 0; all digits but
// more than `max`: `max` + 1.
long parseCount(const char* text, long max) {
  if (text == nullptr || *text == '\0') return 0;
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    if (value <= max) value = value * 10 + (*p - '0');
  }
  return value > max ? max + 1 : value;
}

// The value as the warning quotes it: one line, its controls escaped.
std::string shown(const char* text) {
  std::string out;
  appendVisible(text, false, out);
  return out;
}

}  // namespace

std::unique_ptr<WorkerPool> poolFromEnvironment(std::ostream& diag) {
  int threads = usableProcessors();
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (const char* asked = std::getenv("RELJOIN_THREADS")) {
    long n = parseCount(asked, kMaxThreads);
    if (n == 0) {
      diag << "reljoin: warning: RELJOIN_THREADS='" << shown(asked)
           << "' is not a number of threads from 1 on; using " << threads << std::endl;
    } else if (n > kMaxThreads) {
      diag << "reljoin: warning: RELJOIN_THREADS='" << shown(asked) << "' is more than "
           << kMaxThreads << "; using " << kMaxThreads << std::endl;
      threads = kMaxThreads;
    } else {
      threads = static_cast<int>(n);
    }
  }
  threads = threadsWithinAddressSpace(threads);
  size_t morselBytes = WorkerPool::kMorselBytes;
  if (testKnobs().morselBytes > 0) morselBytes = testKnobs().morselBytes;
  return std::make_unique<WorkerPool>(threads, morselBytes);
}
