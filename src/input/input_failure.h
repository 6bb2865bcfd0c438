#ifndef RELJOIN_INPUT_INPUT_FAILURE_H_
#define RELJOIN_INPUT_INPUT_FAILURE_H_

#include <string>

#include "platform/input_file.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/status.h"

// The line that the program reports when readInputFile failed with
// `failure` on the input named `shown` (without "reljoin: " and the line
// end); `bytes` is what the read left.
std::string inputFailureText(const std::string& shown, const Status& failure,
                             const InputBytes& bytes);

// "the N MiB of memory that LIMIT leaves the run": the bytes that the run
// could hold, and the limit of `room` that set them, by name and figure.
std::string memoryLimitText(unsigned long long bytes, const MemoryRoom& room);

// What follows "out of memory joining ..." for the last refusal of memory
// (": it needs more than the ...", ": the system refused ..."); empty when
// nothing was refused.
std::string outOfMemoryReason(const MemoryRefusal& refusal);

// What follows "out of memory joining ..." when a mapped input's pages
// were read from the disk `timesOver` times over (reread_watch.h), with
// the room as it is then.
std::string rereadReason(unsigned timesOver, const MemoryRoom& room);

#endif  // RELJOIN_INPUT_INPUT_FAILURE_H_
