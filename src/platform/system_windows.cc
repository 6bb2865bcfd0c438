// What the program asks of Windows beside its input and output files: the
// file calls, the console and its events, the text of names and messages,
// the memory and the processors it may use, and its own times.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

// The process counters live in kernel32 from Windows 7 on.
#define PSAPI_VERSION 2
#include <windows.h>

// psapi.h needs windows.h first.
#include <psapi.h>

#include "platform/cpu_count.h"
#include "platform/internal/files.h"
#include "platform/internal/memory_pages.h"
#include "platform/internal/process_times.h"
#include "platform/internal/signal_cleanup.h"
#include "platform/internal/windows_calls.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/pause.h"
#include "platform/shown_line.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/test_knobs.h"
#include "platform/thread_room.h"

// A descriptor here is the file's handle as a number: Windows keeps the
// handles of a 64-bit process within 32 bits so that they convert this way.

std::string systemErrorText(int error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "system error " + std::to_string(error);
  // The system's texts end in a line end of their own.
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  text[n] = L'\0';
  std::string shown = consoleTextOf(text);
  LocalFree(text);
  return shown;
}

Status openOutputFile(const char* path, int* fd) {
  HANDLE file =
      CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *fd = -1;
    return lastErrorStatus();
  }
  *fd = HandleToLong(file);
  return Status();
}

Status writeAll(int fd, const char* data, size_t n) {
  HANDLE file = LongToHandle(fd);
  while (n > 0) {
    DWORD done = 0;
    if (!WriteFile(file, data, callBytes(n), &done, nullptr)) {
      return lastErrorStatus();
    }
    data += done;
    n -= done;
  }
  return Status();
}

Status writeStandardOutput(const char* data, size_t n) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return Status();
  std::string lines;
  lines.reserve(n + n / 8);
  for (const char* p = data; p != data + n; ++p) {
    if (*p == '\n') lines += '\r';
    lines += *p;
  }
  return writeAll(HandleToLong(out), lines.data(), lines.size());
}

bool isTerminalFile(int fd) { return GetFileType(LongToHandle(fd)) == FILE_TYPE_CHAR; }

long long regularFilePosition(int fd) {
  HANDLE file = LongToHandle(fd);
  if (GetFileType(file) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER at;
  LARGE_INTEGER none;
  none.QuadPart = 0;
  if (!SetFilePointerEx(file, none, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

Status closeFile(int fd) {
  if (CloseHandle(LongToHandle(fd))) return Status();
  return lastErrorStatus();
}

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

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {

// True while PAUSE waits, for the console's handler: Ctrl-C there ends the
// wait as a key does.
std::atomic<bool> gPausing{false};

}  // namespace

// The command shell's own PAUSE: its prompt, in the system's language, and
// its wait; only where someone can see it, as on the other systems: standard
// input and standard output both the console. With either one redirected (a
// file, a pipe, NUL) nothing is written, so no prompt lands in a captured
// output and nothing waits for a key that no one will press.
void pauseForKey(const char*) {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) || !standardOutputIsTerminal()) {
    return;
  }
  gPausing.store(true);
  static_cast<void>(std::system("PAUSE"));
  gPausing.store(false);
}

int usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// Windows has no address-space limit for a process to meet.
int threadsWithinAddressSpace(int threads) { return threads < 1 ? 1 : threads; }

// A job object's memory limit makes allocations fail rather than end the
// process, so the physical memory available, less the margin, is the whole
// bound.
MemoryRoom memoryRoom() {
  if (testKnobs().memoryBytes != 0) {
    const unsigned long long taken = takenFromBudget();
    const unsigned long long most = testKnobs().memoryBytes;
    return MemoryRoom{most > taken ? most - taken : 0, MemoryLimit::kSystem, 0, true};
  }
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return MemoryRoom();
  const unsigned long long margin = status.ullTotalPhys / kSystemMarginDivisor;
  return MemoryRoom{status.ullAvailPhys > margin ? status.ullAvailPhys - margin : 0,
                    MemoryLimit::kSystem, status.ullTotalPhys, false};
}

unsigned long long availableMemoryBytes() { return memoryRoom().bytes; }

unsigned long long addressSpaceRoomBytes() { return ~0ull; }

// Large pages need a privilege that a user's process seldom has, so they
// are not asked for.
void* allocatePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }

namespace {

size_t pageRounded(size_t bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  return (bytes + page - 1) / page * page;
}

}  // namespace

GrowingPages::GrowingPages(size_t most) : most_(most) {}

GrowingPages::~GrowingPages() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

// The range for `most` bytes is reserved at once, which takes address
// space but no memory; pages are committed as the block grows into them
// and decommitted as it shrinks. Where the address space has no room for
// the whole range, a range as large as asked is reserved, and outgrowing it
// moves the block.
bool GrowingPages::resize(size_t bytes) {
  if (bytes > most_) return false;
  const size_t wanted = pageRounded(bytes);
  const size_t held = pageRounded(size_);  // committed
  if (wanted > room_) {
    // 64-bit Windows gives a process 128 TiB of address space.
    size_t range = most_ > (size_t{1} << 45) ? size_t{1} << 45 : pageRounded(most_);
    if (range < wanted) range = wanted;
    void* fresh = VirtualAlloc(nullptr, range, MEM_RESERVE, PAGE_READWRITE);
    if (fresh == nullptr) {
      range = wanted;
      fresh = VirtualAlloc(nullptr, range, MEM_RESERVE, PAGE_READWRITE);
    }
    if (fresh == nullptr) return false;
    if (VirtualAlloc(fresh, wanted, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      VirtualFree(fresh, 0, MEM_RELEASE);
      return false;
    }
    if (data_ != nullptr) {
      std::memcpy(fresh, data_, size_);
      VirtualFree(data_, 0, MEM_RELEASE);
    }
    data_ = static_cast<char*>(fresh);
    room_ = range;
  } else if (wanted > held) {
    if (VirtualAlloc(data_ + held, wanted - held, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      return false;
    }
  } else if (wanted < held) {
    VirtualFree(data_ + wanted, held - wanted, MEM_DECOMMIT);
  }
  size_ = bytes;
  return true;
}

double processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // FILETIME counts 100 ns.
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

unsigned long long peakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

unsigned long long privateMemoryBytes() {
  // Wine fills only the short form of the counters and leaves PrivateUsage
  // as it was; PagefileUsage, the same commit charge from Windows 8 on,
  // stands in for it there.
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

namespace {

// Once the output is complete (noteOutputComplete): the status to end with
// and the line for standard error.
std::atomic<int> gCompleteStatus{-1};
std::atomic<const std::string*> gCompleteLine{nullptr};

const char* eventName(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "the console's closing";
    case CTRL_LOGOFF_EVENT:
      return "the user's logoff";
    default:
      return "the system's shutdown";
  }
}

// The line of noteOutputComplete(), where standard error takes it without
// waiting: a pipe that is full, perhaps with the very line whose write the
// event interrupted, would hold the process for as long as its reader waits.
void sayOutputComplete(DWORD event) {
  const std::string* line = gCompleteLine.load();
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (line == nullptr || err == nullptr || err == INVALID_HANDLE_VALUE ||
      GetFileType(err) == FILE_TYPE_PIPE) {
    return;
  }
  const std::string said = *line + eventName(event) + "\r\n";
  DWORD done = 0;
  WriteFile(err, said.data(), static_cast<DWORD>(said.size()), &done, nullptr);
}

// Runs on a thread of its own that the system starts for the event. The
// system's own handler, which runs next, ends the process as it always does;
// once the output is complete, this one ends it first, with the status that
// says so.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      removeUnfinishedOutput();
      eraseShownLineForEnding();
      if (const int complete = gCompleteStatus.load(); complete >= 0) {
        if (event == CTRL_C_EVENT && gPausing.load()) ExitProcess(0);
        sayOutputComplete(event);
        ExitProcess(static_cast<UINT>(complete));
      }
      break;
  }
  return FALSE;
}

}  // namespace

void eraseShownLineForEnding() {
  beginEndingShownLine();
  // The console's handler runs on a thread of its own: a draw in progress
  // finishes within a write to the console.
  for (int waited = 0; waited < 100 && shownLineBeingDrawn(); ++waited) Sleep(1);
  size_t columns = takeShownLineForEnding();
  if (columns == 0) return;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  static const char kBlanks[] = "                                                                ";
  DWORD done = 0;
  if (!WriteFile(err, "\r", 1, &done, nullptr)) return;
  while (columns > 0) {
    const DWORD part =
        static_cast<DWORD>(columns < sizeof kBlanks - 1 ? columns : sizeof kBlanks - 1);
    if (!WriteFile(err, kBlanks, part, &done, nullptr) || done == 0) return;
    columns -= done;
  }
  WriteFile(err, "\r", 1, &done, nullptr);
}

// Windows has no file size signal and no broken pipe signal: a write that
// fails returns its error. Ctrl-C and Ctrl-Break in the console, and closing
// the console window, first remove the unfinished output file.
void installSignalHandling() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// Windows has no broken pipe signal to ignore.
void noteOutputComplete(int status, const std::string& line) {
  // Never destroyed, since a handler may read it until the process ends;
  // a later run in the same process (a test's) fills it again, and a
  // handler that comes meanwhile writes no line.
  static std::string* kept = new std::string;
  gCompleteLine.store(nullptr);
  *kept = line;
  gCompleteLine.store(kept);
  gCompleteStatus.store(status);
}