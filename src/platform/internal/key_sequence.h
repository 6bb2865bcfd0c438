#ifndef RELJOIN_PLATFORM_INTERNAL_KEY_SEQUENCE_H_
#define RELJOIN_PLATFORM_INTERNAL_KEY_SEQUENCE_H_

#include <string_view>

// True when `bytes`, the first bytes that a terminal sent for one key press,
// cannot be the whole of it yet: an escape sequence (ESC [ ... final byte,
// ESC O and one byte, ESC and one byte) or a UTF-8 character that is still
// open. A lone ESC counts as open; whoever reads the key waits a moment for
// more and takes it as the Escape key if nothing follows.
bool keyNeedsMoreBytes(std::string_view bytes);

#endif  // RELJOIN_PLATFORM_INTERNAL_KEY_SEQUENCE_H_
