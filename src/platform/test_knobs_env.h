#ifndef RELJOIN_PLATFORM_TEST_KNOBS_ENV_H_
#define RELJOIN_PLATFORM_TEST_KNOBS_ENV_H_

#include "platform/test_knobs.h"

// For a program linked with test_knobs_env.cc that runs reljoin many times
// in one process (the fuzz target): from here on testKnobs() gives
// `knobs`, in place of what the environment said. Not while a run is under
// way, whose threads read them; the installed program has no such call.
void setTestKnobs(const TestKnobs& knobs);

#endif  // RELJOIN_PLATFORM_TEST_KNOBS_ENV_H_
