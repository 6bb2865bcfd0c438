#include <windows.h>

#include "platform/windows_text.h"

namespace {

std::string multiByteOf(const wchar_t* wide, UINT codePage, DWORD flags, const char* fallback) {
  int n = WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, fallback, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, wide, -1, &bytes[0], n, fallback, nullptr);
  bytes.resize(static_cast<size_t>(n) - 1);  // the terminating zero
  return bytes;
}

}  // namespace

std::wstring widePath(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n) - 1);
  return wide;
}

std::string utf8Of(const wchar_t* wide) { return multiByteOf(wide, CP_UTF8, 0, nullptr); }

std::string consoleTextOf(const wchar_t* wide) {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  if (codePage == CP_UTF8) return utf8Of(wide);
  // A look-alike could show a name that is not the file's; '?' shows that
  // something is missing.
  std::string shown = multiByteOf(wide, codePage, WC_NO_BEST_FIT_CHARS, "?");
  if (shown.empty() && *wide != L'\0') {
    // Some code pages take no flags and no replacement character.
    shown = multiByteOf(wide, codePage, 0, nullptr);
  }
  return shown;
}
