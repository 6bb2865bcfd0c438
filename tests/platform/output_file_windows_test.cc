// The output file on Windows: a new file takes the old one's place only once
// it is complete, through ReplaceFileW or MoveFileExW; devices, hard-linked
// files and read-only files are handled as a plain open would.

#include "platform/output_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/internal/signal_cleanup.h"

namespace {

// Passing -1 as the length makes both calls count the ending null, which pop_back() then drops:
// L"out.txt" gives n = 8 and a string of 7 bytes.
std::string utf8(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &bytes[0], n, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

// Creates the file or empties an old one. A failed ASSERT here leaves only this function, and the
// calling test runs on.
void put(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD done = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(file);
}

// Gives "<missing>" when the file cannot be opened for whatever reason, not just when it is
// absent. Sharing for writing lets the read work while another handle still has the file open for
// writing.
std::string contentOf(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// Writes `bytes` to the open output, as a run does.
void write(OutputFile& output, const std::string& bytes) {
  const Status written = output.append(bytes.data(), bytes.size());
  EXPECT_TRUE(written.ok()) << written.code();
}

class WindowsOutputFile : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Counts up until a folder can be created, so one that already exists, say from an earlier
    // run, is passed over and each test starts with an empty folder.
    for (int n = 0; folder.empty(); ++n) {
      std::wstring name = std::wstring(temp) + L"reljoin-output-" + std::to_wstring(n);
      if (CreateDirectoryW(name.c_str(), nullptr)) folder = name + L"\\";
    }
  }
  void TearDown() override {
    // The list is complete before the first deletion, so removing files does not disturb the
    // search.
    for (const std::wstring& name : names()) {
      // DeleteFileW refuses a read-only file, and one of the tests leaves such a file behind.
      SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + name).c_str());
    }
    // Works only on an empty folder. The loop above deletes files but not subfolders, so a test
    // that makes a subfolder has to remove it itself.
    RemoveDirectoryW(folder.c_str());
  }

  // The names in the folder, sorted.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
      std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") found.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // The order in which the search returns names depends on the file system, and the tests
    // compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
  }

  // Empty until SetUp() has made the folder, which ends its loop. It ends in a backslash, so a
  // file name can be appended directly.
  std::wstring folder;
};

// The omega in the name takes two bytes in UTF-8, so this also checks that open() reads its path
// as UTF-8 and that the file keeps its exact name.
TEST_F(WindowsOutputFile, ReplacesAnExistingFileOnlyOnceComplete) {
  const std::wstring out = folder + L"kimenet-\u03A9.txt";
  put(out, "earlier content\n");
  OutputFile output;
  ASSERT_TRUE(output.open(utf8(out)).ok());
  EXPECT_TRUE(output.replaces());
  write(output, "new\n");
  EXPECT_EQ(contentOf(out), "earlier content\n") << "replaced before commit()";
  // Two names: the old output and the unfinished new file. After commit() just the output's name
  // may be left.
  EXPECT_EQ(names().size(), 2u) << "the new file is written beside the output";
  ASSERT_TRUE(output.commit().ok());
  EXPECT_EQ(contentOf(out), "new\n");
  EXPECT_EQ(names(), std::vector<std::wstring>{L"kimenet-\u03A9.txt"});
}

// With no old file to replace, commit() still has to give the new file its final name and leave no
// second one.
TEST_F(WindowsOutputFile, CreatesAMissingOutput) {
  const std::wstring out = folder + L"out.txt";
  OutputFile output;
  ASSERT_TRUE(output.open(utf8(out)).ok());
  write(output, "new\n");
  ASSERT_TRUE(output.commit().ok());
  EXPECT_EQ(contentOf(out), "new\n");
  EXPECT_EQ(names(), std::vector<std::wstring>{L"out.txt"});
}

TEST_F(WindowsOutputFile, AnUnfinishedRunLeavesTheOldFileAndNoNewOne) {
  const std::wstring out = folder + L"out.txt";
  put(out, "earlier content\n");
  {
    // The inner block ends the object's life without a commit(), so its destructor has cleaned up
    // before the folder is checked.
    OutputFile output;
    ASSERT_TRUE(output.open(utf8(out)).ok());
    write(output, "half of it");
  }
  EXPECT_EQ(contentOf(out), "earlier content\n");
  EXPECT_EQ(names(), std::vector<std::wstring>{L"out.txt"});
}

// The cleanup call takes no argument, so it has to find the open output through state outside the
// object. A later commit() on that object must then fail and leave the old file alone.
TEST_F(WindowsOutputFile, CtrlCRemovesTheUnfinishedFile) {
  const std::wstring out = folder + L"out.txt";
  put(out, "earlier content\n");
  OutputFile output;
  ASSERT_TRUE(output.open(utf8(out)).ok());
  write(output, "half");
  // What the console control handler does before the process ends.
  removeUnfinishedOutput();
  EXPECT_FALSE(output.commit().ok()) << "a removed new file cannot take the output's place";
  EXPECT_EQ(names(), std::vector<std::wstring>{L"out.txt"});
  EXPECT_EQ(contentOf(out), "earlier content\n");
}

// Both names lead to one file. A replacement would put a new file under out.txt and leave the
// earlier content under other.txt, so equal content under both shows that the write went in place.
TEST_F(WindowsOutputFile, WritesAHardLinkedFileInPlace) {
  const std::wstring out = folder + L"out.txt";
  put(out, "earlier content\n");
  ASSERT_TRUE(CreateHardLinkW((folder + L"other.txt").c_str(), out.c_str(), nullptr));
  OutputFile output;
  ASSERT_TRUE(output.open(utf8(out)).ok());
  EXPECT_FALSE(output.replaces());
  write(output, "new\n");
  ASSERT_TRUE(output.commit().ok());
  EXPECT_EQ(contentOf(out), "new\n");
  EXPECT_EQ(contentOf(folder + L"other.txt"), "new\n") << "the link was broken";
}

TEST_F(WindowsOutputFile, WritesADeviceInPlace) {
  OutputFile output;
  ASSERT_TRUE(output.open("NUL").ok());
  EXPECT_FALSE(output.replaces());
  write(output, "gone\n");
  EXPECT_TRUE(output.commit().ok());
  // No new file was made beside the output for a device, neither during the run nor left after it.
  EXPECT_TRUE(names().empty());
}

// A device has no identity to compare with the input's: it is no input
// file, and it is written as any device is.
TEST_F(WindowsOutputFile, WritesADeviceInPlaceWhateverTheInput) {
  // The two numbers are arbitrary. They only make this an input identity that is set, unlike in
  // the test above, which passes none.
  FileIdentity input;
  input.device = 1;
  input.inode = 2;
  OutputFile output;
  ASSERT_TRUE(output.open("NUL", input).ok());
  EXPECT_FALSE(output.replaces());
  write(output, "gone\n");
  EXPECT_TRUE(output.commit().ok());
}

// Nothing at the output's name is no input file either: a new output.
TEST_F(WindowsOutputFile, MakesANewOutputWhateverTheInput) {
  FileIdentity input;
  input.device = 1;
  input.inode = 2;
  const std::wstring out = folder + L"new.txt";
  OutputFile output;
  ASSERT_TRUE(output.open(utf8(out), input).ok());
  write(output, "new\n");
  ASSERT_TRUE(output.commit().ok());
  EXPECT_EQ(contentOf(out), "new\n");
}

TEST_F(WindowsOutputFile, RefusesAReadOnlyFileAndLeavesIt) {
  const std::wstring out = folder + L"out.txt";
  put(out, "earlier content\n");
  // Set after put(), which could not open a read-only file for writing.
  ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY));
  OutputFile output;
  // The code is the Windows error number itself, and the refusal comes at open(), before a byte is
  // written.
  EXPECT_EQ(output.open(utf8(out)).code(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(contentOf(out), "earlier content\n");
  // The refusal leaves no new file beside the old one either.
  EXPECT_EQ(names(), std::vector<std::wstring>{L"out.txt"});
}

TEST_F(WindowsOutputFile, ReportsAFolderAsTheOutput) {
  ASSERT_TRUE(CreateDirectoryW((folder + L"sub").c_str(), nullptr));
  OutputFile output;
  // Only the failure is checked, not which code it carries.
  EXPECT_FALSE(output.open(utf8(folder + L"sub")).ok());
  // TearDown() cannot delete a subfolder, and one left here would keep the test's own folder from
  // being removed.
  RemoveDirectoryW((folder + L"sub").c_str());
}

}  // namespace
