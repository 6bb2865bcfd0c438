#ifndef RELJOIN_PLATFORM_VISIBLE_TEXT_H_
#define RELJOIN_PLATFORM_VISIBLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// Appends `text` to `out` so that a terminal shows it rather than acts on
// it. Every control is shown as an escape:
//   - a carriage return and a tab as \r and \t, a line feed as \n unless
//     `keepLineFeeds` (then it ends the line as before);
//   - every other C0 control byte and DEL as \x and two upper-case
//     hexadecimal digits (ESC as \x1B, DEL as \x7F);
//   - a C1 control: a byte from 0x80 to 0x9F that is no part of a
//     well-formed UTF-8 character, as \x9B and the like (a terminal that
//     reads single bytes acts on it), and the UTF-8 form of U+0080 to
//     U+009F, both its bytes, as \xC2\x9B and the like (a terminal that reads
//     UTF-8 acts on that).
// Every other byte is appended as it is: printable ASCII, UTF-8 characters
// (é as 0xC3 0xA9, ő as 0xC5 0x91), and single bytes from 0xA0 up, such as
// the 0xE9 of the program's own console texts.
// The console, the warnings about the input, and the names from the command
// line and the environment on a terminal are all shown this way.
void appendVisible(std::string_view text, bool keepLineFeeds, std::string& out);

// The number of bytes at the end of `text` that start a UTF-8 character
// whose remaining bytes have not come yet (0 to 3): a text cut into pieces
// should be cut before them, so that appendVisible sees each character
// whole.
size_t unfinishedCharacterBytes(std::string_view text);

#endif  // RELJOIN_PLATFORM_VISIBLE_TEXT_H_
