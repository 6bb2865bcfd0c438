#include "join/pool_settings.h"

#include <cstdlib>
#include <string>

#include "platform/cpu_count.h"
#include "platform/test_knobs.h"
#include "platform/thread_room.h"

namespace {

// A whole number from 1 up to `max`, written in decimal digits alone; 0 for
// anything else, and `max` + 1 for a larger number.
long parseCount(const char* text, long max) {
  if (text == nullptr || *text == '\0') return 0;
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > max) return max + 1;
  }
  return value;
}

// `text` with its control bytes escaped, so that the warning stays one line
// and cannot steer the terminal.
std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<WorkerPool> poolFromEnvironment(std::ostream& diag) {
  int threads = usableProcessors();
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (const char* asked = std::getenv("RELJOIN_THREADS")) {
    long n = parseCount(asked, kMaxThreads);
    if (n == 0) {
      diag << "reljoin: warning: RELJOIN_THREADS='" << escaped(asked)
           << "' is not a number of threads from 1 on; using " << threads << std::endl;
    } else if (n > kMaxThreads) {
      diag << "reljoin: warning: RELJOIN_THREADS='" << asked << "' is more than " << kMaxThreads
           << "; using " << kMaxThreads << std::endl;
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
