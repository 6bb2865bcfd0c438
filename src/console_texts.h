#ifndef RELJOIN_CONSOLE_TEXTS_H_
#define RELJOIN_CONSOLE_TEXTS_H_

// The program's fixed console texts, as bytes of its single-byte code page
// (0xE9 is e acute, 0xE1 a acute).
inline constexpr char kWrongArgumentCount[] =
    "hiba  a param\xE9terek sz\xE1m\xE1"
    "ban";
inline constexpr char kOpenedPrefix[] = "sikerult megnyitni a(z)";
inline constexpr char kOpenedSuffix[] = " fajlt";
inline constexpr char kClosingText[] = " V:GE% ";

#endif  // RELJOIN_CONSOLE_TEXTS_H_
