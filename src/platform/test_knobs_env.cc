// The test settings, from the environment (see test_knobs.h). A value that
// is not a whole number from 0 on leaves the setting off.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/test_knobs.h"
#include "platform/test_knobs_env.h"

namespace {

// Gives 0 for an unset, empty, malformed or too large value alike, so a caller for whom 0 is a
// setting of its own must look at the text first.
unsigned long long number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  unsigned long long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // The bound is tested before the multiplication: 2^60 times 10 plus 9 still fits in 64 bits,
    // so the sum cannot wrap.
    if (*p < '0' || *p > '9' || value > (1ull << 60)) return 0;
    value = value * 10 + static_cast<unsigned long long>(*p - '0');
  }
  return value;
}

TestKnobs fromEnvironment() {
  TestKnobs knobs;
  knobs.morselBytes = static_cast<size_t>(number("RELJOIN_TEST_MORSEL_BYTES"));
  if (knobs.morselBytes > (size_t{1} << 30)) knobs.morselBytes = size_t{1} << 30;
  const char* starts = std::getenv("RELJOIN_TEST_THREAD_STARTS");
  // Here 0 means that no thread may start, which number() cannot tell from an unset variable, so
  // the first character is looked at before -1 is replaced.
  if (starts != nullptr && *starts >= '0' && *starts <= '9') {
    knobs.threadStarts = static_cast<long>(number("RELJOIN_TEST_THREAD_STARTS"));
  }
  knobs.memoryBytes = number("RELJOIN_TEST_MEMORY_BYTES");
  if (const char* gate = std::getenv("RELJOIN_TEST_READ_GATE")) knobs.readGate = gate;
  if (const char* gate = std::getenv("RELJOIN_TEST_END_GATE")) knobs.endGate = gate;
  if (const char* gate = std::getenv("RELJOIN_TEST_COMMIT_GATE")) knobs.commitGate = gate;
  if (const char* gate = std::getenv("RELJOIN_TEST_STEP_GATE")) {
    // Kept for the whole run, as the environment's own texts are.
    static const std::string step(gate, std::strcspn(gate, ":"));
    // "rows:/tmp/f" gives the step "rows" and the gate "/tmp/f"; without a colon this reads the
    // terminating zero and both stay empty.
    if (gate[step.size()] == ':') {
      knobs.gateStep = step.c_str();
      knobs.stepGate = gate + step.size() + 1;
    }
  }
  knobs.readInput = number("RELJOIN_TEST_READ_INPUT") == 1;
  const char* after = std::getenv("RELJOIN_TEST_PROGRESS_AFTER_MS");
  if (after != nullptr && *after >= '0' && *after <= '9') {
    knobs.progressAfterMs = static_cast<long long>(number("RELJOIN_TEST_PROGRESS_AFTER_MS"));
  }
  return knobs;
}

std::atomic<long> started{0};

TestKnobs& knobsInUse() {
  static TestKnobs knobs = fromEnvironment();
  return knobs;
}

}  // namespace

const TestKnobs& testKnobs() { return knobsInUse(); }

void setTestKnobs(const TestKnobs& knobs) { knobsInUse() = knobs; }

bool testThreadMayStart() {
  const long limit = testKnobs().threadStarts;
  // fetch_add() gives the count before this call: with a limit of 2, three calls see 0, 1 and 2,
  // and the third is refused.
  return limit < 0 || started.fetch_add(1) < limit;
}
