// What only Windows has: file names in any script, console lines in text
// mode, the system's own error texts and name matching. Starts reljoin.exe
// from this program's folder with the wide API, as a Windows shell would.

#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

const char kInput[] = "q(R1,R2)\nR1(id int)\n1\n\nR2(x int)\n2\n";
const char kOutput[] = "q(R1,R2)\nR1(id int)1\n\nR2(x int)2\n\nresult(id int,x int)\n1,2\n";
const char kClosing[] = " V:GE% ";

std::wstring folderOfThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
            done == bytes.size();
  CloseHandle(file);
  return ok;
}

bool readFile(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return true;
}

// Removes `folder` (ending in a backslash) with everything in it.
void removeFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeFolder(folder + name + L"\\");
      } else {
        DeleteFileW((folder + name).c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// Each test works in a new folder whose own name is not ASCII either.
class WindowsProgram : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    for (int n = 0; folder.empty(); ++n) {
      std::wstring name = std::wstring(temp) + L"reljoin-pr\u00F3ba-" + std::to_wstring(n);
      if (CreateDirectoryW(name.c_str(), nullptr)) {
        folder = name + L"\\";
      } else {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
      }
    }
  }
  void TearDown() override { removeFolder(folder); }

  std::wstring folder;
};

struct ProgramRun {
  DWORD status = 0;
  std::string out;  // raw bytes, line ends as written
  std::string err;
};

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      q.append(backslashes + 1, L'\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    q += c;
  }
  q.append(backslashes, L'\\');
  return q + L"\"";
}

// Runs reljoin.exe in `folder` with `args`, standard input from NUL and the
// other two streams into files, and waits for it.
ProgramRun runReljoin(const std::wstring& folder, const std::vector<std::wstring>& args) {
  ProgramRun run;
  const std::wstring program = folderOfThisProgram() + L"reljoin.exe";
  std::wstring commandLine = quoted(program);
  for (const std::wstring& a : args) commandLine += L" " + quoted(a);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const std::wstring outPath = folder + L"stdout.bin";
  const std::wstring errPath = folder + L"stderr.bin";
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.c_str(), &startup, &process);
  EXPECT_TRUE(started) << "cannot start reljoin.exe: " << GetLastError();
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  readFile(outPath, run.out);
  readFile(errPath, run.err);
  return run;
}

// `wide` as the program should show it: in the console's code page, or the
// ANSI one without a console, with '?' for what the code page lacks.
std::string shownAs(const std::wstring& wide) {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  char bytes[512];
  int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                              static_cast<int>(wide.size()), bytes, sizeof bytes, "?", nullptr);
  return std::string(bytes, static_cast<size_t>(n > 0 ? n : 0));
}

std::string crlfToLf(const std::string& text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  }
  return lf;
}

TEST_F(WindowsProgram, OpensAndWritesFilesNamedInAnyScript) {
  // Latin, Greek and Chinese letters: no single code page holds them all.
  const std::wstring input = L"bemenet-\u0151\u00E9-\u03B1\u03B2-\u8868.txt";
  const std::wstring output = L"kimenet-\u00E1-\u03A9.txt";
  ASSERT_TRUE(writeFile(folder + input, kInput));

  ProgramRun run = runReljoin(folder, {input, output});

  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  std::string written;
  ASSERT_TRUE(readFile(folder + output, written)) << "no output file under its wide name";
  EXPECT_EQ(written, kOutput);
  // Console line 1 shows the name in the console's code page.
  const std::string line1 = "sikerult megnyitni a(z)" + shownAs(input) + " fajlt\r\n";
  EXPECT_EQ(run.out.substr(0, line1.size()), line1);
  if (GetConsoleOutputCP() == 0 && GetACP() == 1252) {
    EXPECT_EQ(shownAs(input),
              "bemenet-?\xE9-?"
              "?-?.txt");
  }
}

TEST_F(WindowsProgram, WritesConsoleLinesInTextModeAndTheFileUnchanged) {
  ASSERT_TRUE(writeFile(folder + L"in.txt", kInput));

  ProgramRun run = runReljoin(folder, {L"in.txt", L"out.txt"});

  EXPECT_EQ(run.status, 0u) << run.err;
  const std::string console =
      "sikerult megnyitni a(z)in.txt fajlt\r\nq\r\nHello World\r\nid int x int\r\n";
  EXPECT_EQ(run.out.substr(0, console.size() + sizeof kClosing - 1), console + kClosing);
  // The output file keeps its line feeds: no CR is added.
  std::string written;
  ASSERT_TRUE(readFile(folder + L"out.txt", written));
  EXPECT_EQ(written, kOutput);
}

// As on Linux, the wait at the end is only where someone can see it: with
// standard output a file, the closing text is its last bytes, with no prompt
// after it, whatever standard input is.
TEST_F(WindowsProgram, NoPromptWhenStandardOutputIsNoConsole) {
  ASSERT_TRUE(writeFile(folder + L"in.txt", kInput));

  ProgramRun run = runReljoin(folder, {L"in.txt", L"out.txt"});

  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(run.out,
            std::string("sikerult megnyitni a(z)in.txt fajlt\r\nq\r\nHello World\r\nid int x "
                        "int\r\n") +
                kClosing);
  EXPECT_EQ(run.err, "");
}

TEST_F(WindowsProgram, KeepsTheCodePageBytesOfItsTexts) {
  ProgramRun run = runReljoin(folder, {L"only-one"});
  EXPECT_EQ(run.status, 1u);
  EXPECT_EQ(run.out,
            "hiba  a param\xE9terek sz\xE1m\xE1"
            "ban");
}

std::string systemText(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  return std::string(text, n);
}

TEST_F(WindowsProgram, GivesTheSystemsReasonForAFileError) {
  ProgramRun run = runReljoin(folder, {L"missing.txt", L"out.txt"});
  EXPECT_EQ(run.status, 2u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "reljoin: cannot read input file 'missing.txt': " +
                         systemText(ERROR_FILE_NOT_FOUND) + "\r\n");
}

TEST_F(WindowsProgram, FindsTheSameFileUnderAnotherSpelling) {
  ASSERT_TRUE(CreateDirectoryW((folder + L"sub").c_str(), nullptr));
  ASSERT_TRUE(writeFile(folder + L"data.txt", kInput));
  // Windows names ignore case, and take either slash and .. steps.
  for (const wchar_t* spelling : {L"DATA.TXT", L"sub\\..\\data.txt", L".\\sub/../Data.txt"}) {
    ProgramRun run = runReljoin(folder, {L"data.txt", spelling});
    EXPECT_EQ(run.status, 2u) << spelling;
    EXPECT_NE(crlfToLf(run.err).find("are the same file; nothing written\n"), std::string::npos)
        << run.err;
    std::string kept;
    ASSERT_TRUE(readFile(folder + L"data.txt", kept));
    EXPECT_EQ(kept, kInput) << "the input was overwritten through " << spelling;
  }
}

}  // namespace
