#ifndef RELJOIN_PLATFORM_WINDOWS_TEXT_H_
#define RELJOIN_PLATFORM_WINDOWS_TEXT_H_

// Between the program's byte strings and the wide strings of the Windows
// API; only the Windows files of this folder use these.

#include <string>

// The wide name whose UTF-8 form is `utf8` (see ProgramArgument::path).
std::wstring widePath(const char* utf8);

// `wide` as UTF-8.
std::string utf8Of(const wchar_t* wide);

// `wide` in the code page that the console shows the program's bytes in:
// the console's output code page, or the system's ANSI code page when there
// is no console. A character that the code page lacks becomes '?', never a
// look-alike.
std::string consoleTextOf(const wchar_t* wide);

#endif  // RELJOIN_PLATFORM_WINDOWS_TEXT_H_
