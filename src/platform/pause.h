#ifndef RELJOIN_PLATFORM_PAUSE_H_
#define RELJOIN_PLATFORM_PAUSE_H_

// Waits for one key press where someone can see the wait: standard input
// and standard output are both terminals and the process is in the
// terminal's foreground process group. Then it writes `prompt` to
// std::cout, takes one key press whole (every byte of a key that sends
// several, and no more), without echo, and ends the prompt's line. Where the
// system has a pause of its own (the Windows shell's PAUSE), that one waits,
// with the prompt in the system's own language. Anywhere else it returns at
// once and writes nothing, so scripts, CI and background jobs never block.
void pauseForKey(const char* prompt);

#endif  // RELJOIN_PLATFORM_PAUSE_H_
