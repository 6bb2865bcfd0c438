#ifndef RELJOIN_INPUT_CHAR_CLASSES_H_
#define RELJOIN_INPUT_CHAR_CLASSES_H_

#include <string_view>

// The characters that the reader treats apart from all others. Every scan,
// the line-end folding, the line positions and the warnings take them from
// here, so the rules of the input format are spelled once. (How a warning
// shows a character, and which bytes a name suggestion ignores, are rules of
// the messages, not of the format, and live with them.)
namespace chars {

constexpr char kLineFeed = '\n';
constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kCode0 = '\0';
constexpr char kCarriageReturn = '\r';
constexpr char kComma = ',';
constexpr char kOpen = '(';
constexpr char kClose = ')';

// Blanks, tabs and line feeds: they separate words in a header and never
// stay in a name, a type or a query entry. As a set for the scanner.
inline constexpr char kSpaceChars[] = {kBlank, kTab, kLineFeed};
constexpr std::string_view kSpaces(kSpaceChars, sizeof kSpaceChars);

// Single characters as sets for the scanner: "(" ends the name in front of
// a list, "," a query entry, ")" a list.
constexpr std::string_view kOpenSet(&kOpen, 1);
constexpr std::string_view kCommaSet(&kComma, 1);
constexpr std::string_view kCloseSet(&kClose, 1);

// Blanks and tabs: they drop out of tuple lines and may stand between a
// header's ")" and its line end.
inline bool isBlankOrTab(char c) { return c == kBlank || c == kTab; }

// A character that no name, type, query entry or tuple keeps: blank, tab,
// line feed or code 0. The line feed ends a tuple line rather than
// dropping out of it (see dropsOutOfLine).
inline bool isSpace(char c) { return isBlankOrTab(c) || c == kLineFeed || c == kCode0; }

// A character that a tuple line drops: blank, tab or code 0.
inline bool dropsOutOfLine(char c) { return isBlankOrTab(c) || c == kCode0; }

}  // namespace chars

#endif  // RELJOIN_INPUT_CHAR_CLASSES_H_
