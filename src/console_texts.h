#ifndef RELJOIN_CONSOLE_TEXTS_H_
#define RELJOIN_CONSOLE_TEXTS_H_

// The program's fixed texts, as bytes of its single-byte code page (0xE9 is
// e acute, 0xE1 a acute): the console lines on standard output, in the
// order a run writes them, the pause's prompt, and the usage hint on
// standard error. Messages that carry a name or a reason are made where
// their facts are.
inline constexpr char kWrongArgumentCount[] =
    "hiba  a param\xE9terek sz\xE1m\xE1"
    "ban";
inline constexpr char kOpenedPrefix[] = "sikerult megnyitni a(z)";
inline constexpr char kOpenedSuffix[] = " fajlt";
// The line after the query's name.
inline constexpr char kGreeting[] = "Hello World";
inline constexpr char kClosingText[] = " V:GE% ";
// Where someone can see the wait for a key (platform/pause.h): the words of
// the Windows shell's PAUSE, which waits there with its own.
inline constexpr char kPausePrompt[] = "Press any key to continue . . . ";

// The one line that a wrong argument count adds on standard error, after
// kWrongArgumentCount on standard output, and that an unknown option gives
// after the line that names it; line end included.
inline constexpr char kUsageHint[] =
    "reljoin: usage: reljoin INPUT OUTPUT (reljoin --help for more)\n";
// The same after a --from-csv call that uses its options or files wrongly.
inline constexpr char kCsvUsageHint[] =
    "reljoin: usage: reljoin --from-csv [--delimiter C] FILE... OUTPUT (reljoin --help for "
    "more)\n";

#endif  // RELJOIN_CONSOLE_TEXTS_H_
