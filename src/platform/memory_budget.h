#ifndef RELJOIN_PLATFORM_MEMORY_BUDGET_H_
#define RELJOIN_PLATFORM_MEMORY_BUDGET_H_

#include <cstddef>

// The memory that the program's large blocks (the input, the indexes, the
// tuple lists) may take in all. Past a memory cgroup's limit the system
// kills the process without a word; a block refused against the budget
// instead ends the run with std::bad_alloc, which it reports as out of
// memory with status 2. What the program takes from the ordinary heap
// besides (strings, small lists, the threads' buffers) is not counted: the
// budget's owner leaves a reserve for it. Safe on any thread.

// Sets the budget: the bytes that the large blocks may hold at one time,
// those taken before the call included. Without a call there is no budget.
void setLargeBlockBudget(unsigned long long bytes);

// Counts `bytes` more as taken and gives true; gives false, counting
// nothing, when they do not fit in what is left of the budget.
bool takeFromBudget(size_t bytes);

// Counts `bytes` taken earlier as given back.
void giveBackToBudget(size_t bytes);

// The bytes counted as taken now: what a budget set for a part of the
// program's work comes on top of.
unsigned long long takenFromBudget();

#endif  // RELJOIN_PLATFORM_MEMORY_BUDGET_H_
