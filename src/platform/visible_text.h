#ifndef RELJOIN_PLATFORM_VISIBLE_TEXT_H_
#define RELJOIN_PLATFORM_VISIBLE_TEXT_H_

#include <string>

// Appends the byte `c` to `out` so that a terminal shows it rather than acts
// on it: a carriage return, a line feed and a tab as \r, \n and \t, every
// other control byte as \x followed by two upper-case hexadecimal digits
// (ESC as \x1B, DEL as \x7F), and any other byte as it is. The console and
// the warnings about the input show names from the input this way.
void appendVisible(unsigned char c, std::string& out);

#endif  // RELJOIN_PLATFORM_VISIBLE_TEXT_H_
