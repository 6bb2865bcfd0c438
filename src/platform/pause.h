#ifndef RELJOIN_PLATFORM_PAUSE_H_
#define RELJOIN_PLATFORM_PAUSE_H_

// Waits for one key press where someone can see the wait: standard input
// and standard output are both terminals and the process is in the
// terminal's foreground process group. Then it writes the prompt
// "Press any key to continue . . . " to std::cout, takes one key press whole
// (every byte of a key that sends several, and no more), without echo, and
// ends the prompt's line. Anywhere else it returns at once and writes
// nothing, so scripts, CI and background jobs never block.
void pauseForKey();

#endif  // RELJOIN_PLATFORM_PAUSE_H_
