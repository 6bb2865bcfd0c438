#ifndef RELJOIN_PLATFORM_TEST_KNOBS_H_
#define RELJOIN_PLATFORM_TEST_KNOBS_H_

#include <cstddef>

// Settings that only the tests use, to reach on small inputs and on any
// machine the paths that a real run reaches only on large inputs or under
// the system's limits. The installed program is linked with
// test_knobs_none.cc and so has none of them: it never reads these
// variables. The test programs, and the copy of the program that the
// end-to-end tests run, are linked with test_knobs_env.cc, which reads them
// from the environment once (and lets the fuzz target set them for each of
// its runs: test_knobs_env.h).
struct TestKnobs {
  // RELJOIN_TEST_MORSEL_BYTES=N: morsels of N bytes, so that every join of
  // a test crosses many morsel boundaries. 0: the program's own size.
  size_t morselBytes = 0;
  // RELJOIN_TEST_THREAD_STARTS=N: only N threads may start in the whole
  // run; each further start fails as a system out of threads makes it fail.
  // Negative: no limit.
  long threadStarts = -1;
  // RELJOIN_TEST_MEMORY_BYTES=N: the memory the system says it has
  // available is N bytes. 0: what the system says.
  unsigned long long memoryBytes = 0;
  // RELJOIN_TEST_READ_GATE=FIFO: once the input's size is taken, before
  // its bytes are read, the reader writes one byte to the FIFO and then
  // waits to read one from it, so that a test can change the file at that
  // moment. Empty: no gate.
  const char* readGate = "";
  // RELJOIN_TEST_END_GATE=FIFO: the same, once the output is written and
  // before the run asks whether a mapped input is still as it was.
  const char* endGate = "";
  // RELJOIN_TEST_COMMIT_GATE=FIFO: the same, once the output file has taken
  // the old one's place, before the old file is removed (where the two
  // names were exchanged) and before the lines on standard error and the
  // closing text that follow.
  const char* commitGate = "";
  // RELJOIN_TEST_STEP_GATE=STEP:FIFO: the same, the first time the run
  // reaches the step named STEP (passTestStep), so that a test can change
  // the input in the middle of a phase. Empty: no gate.
  const char* gateStep = "";
  const char* stepGate = "";
  // RELJOIN_TEST_READ_INPUT=1: a regular input file is read into memory of
  // the process's own, as where the system cannot map it.
  bool readInput = false;
  // RELJOIN_TEST_PROGRESS_AFTER_MS=N: the progress line may show once the
  // run has lasted N milliseconds, so that a small input shows it.
  // Negative: the program's own second.
  long long progressAfterMs = -1;
};

const TestKnobs& testKnobs();

// The handshake of a gate above: writes one byte to the FIFO `gate`, then
// waits to read one from it. Nothing where `gate` is empty (and on Windows).
void passTestGate(const char* gate);

// Passes the step gate above when `step` is the one that it names, once in
// the run; nothing otherwise. The steps: "line scan" (the line ends folded,
// the clean lines not yet found), "parsing" (the blocks not yet read),
// "index keys" (an index has noted where its texts start, and has not yet
// looked at them again), "rows" (the indexes built, no row made). Nothing
// on Windows.
void passTestStep(const char* step);

// True when one more thread may start under RELJOIN_TEST_THREAD_STARTS (and
// counts it); always true without the knob.
bool testThreadMayStart();

#endif  // RELJOIN_PLATFORM_TEST_KNOBS_H_
