// The installed program: no test settings.

#include "platform/test_knobs.h"

const TestKnobs& testKnobs() {
  static const TestKnobs none;
  return none;
}

bool testThreadMayStart() { return true; }
