#ifndef RELJOIN_PAUSE_H_
#define RELJOIN_PAUSE_H_

// Waits for one key press when standard input is a terminal, after the
// prompt "Press any key to continue . . . ", and ends the prompt's line.
// Returns at once, printing nothing, when standard input is anything else,
// so scripts and CI never block.
void pauseForKey();

#endif  // RELJOIN_PAUSE_H_
