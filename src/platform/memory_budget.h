#ifndef RELJOIN_PLATFORM_MEMORY_BUDGET_H_
#define RELJOIN_PLATFORM_MEMORY_BUDGET_H_

#include <cstddef>

#include "platform/memory_room.h"

// The memory that the program's large blocks (the input, the indexes, the
// tuple lists) may take in all. Past a memory cgroup's limit the system
// kills the process without a word; a block refused against the budget
// instead ends the run with std::bad_alloc, which it reports as out of
// memory with status 2. What the program takes from the ordinary heap
// besides (strings, small lists, the threads' buffers) is not counted: the
// room's reserve is for it (memory_room.h). Safe on any thread.

// Sets a fixed budget: the bytes that the large blocks may hold at one
// time, those taken before the call included. Without a call there is none.
void setLargeBlockBudget(unsigned long long bytes);

// From here on, a request of kRoomCheckBytes or more must also fit in the
// memory room as it is at that moment (memoryRoom()), less what blocks
// taken earlier will still take as they are written: the room follows what
// other processes take and give back while the run grows.
constexpr size_t kRoomCheckBytes = size_t{1} << 20;
void followMemoryRoom();

// Counts `bytes` more as taken and gives true; gives false, counting
// nothing, when they do not fit in what is left of the budget.
bool takeFromBudget(size_t bytes);

// takeFromBudget for a step of a block that grows by steps of its own
// choosing (a stream's bytes): a step that the room is checked for must fit
// in half of it, so that the other half stays for what other processes
// take while the step is written, and a block that grows without end
// stops within a step of the room.
bool takeStepFromBudget(size_t bytes);

// Counts `bytes` taken earlier as given back.
void giveBackToBudget(size_t bytes);

// The bytes counted as taken now: what a budget set for a part of the
// program's work comes on top of.
unsigned long long takenFromBudget();

// The last request that was refused, for the message that names the
// figure: what the large blocks could hold in all at that moment, and the
// limit that set it (MemoryLimit::kNone for the fixed budget, and for a
// block that the system itself refused, with `refusedBySystem` set).
struct MemoryRefusal {
  bool any = false;
  bool refusedBySystem = false;
  unsigned long long mayHold = 0;
  unsigned long long asked = 0;
  MemoryRoom room;
};
MemoryRefusal lastMemoryRefusal();

// Notes that the system refused `bytes` more while the blocks held what the
// budget counts.
void noteSystemRefusal(size_t bytes);

#endif  // RELJOIN_PLATFORM_MEMORY_BUDGET_H_
