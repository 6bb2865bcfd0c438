#ifndef RELJOIN_INPUT_SPACE_RUNS_H_
#define RELJOIN_INPUT_SPACE_RUNS_H_

// Where a run of spaces (chars::isSpace: blank, tab, line feed, code 0)
// ends, found eight bytes at a time: an input may hold a gigabyte of them
// where a name, a type or the words of a header are read.

// The first byte of [p, end) that is not a space, or `end`.
const char* endOfSpaces(const char* p, const char* end);

// The first byte of the run of spaces that ends just before `end`, going
// back no further than `begin`: `end` itself when the byte before it is no
// space.
const char* startOfSpaces(const char* begin, const char* end);

#endif  // RELJOIN_INPUT_SPACE_RUNS_H_
