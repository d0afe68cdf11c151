// File handles, folder calls, attributes, moves and copies, search handles, and the errno mapping.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Files/Files.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

std::u16string W(const std::string& text) { return Utf8ToWide(text); }

class FileCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.path() + "/data";
    ASSERT_TRUE(CreateDirectoryW(W(dir_).c_str(), nullptr));
  }
  std::u16string P(const char* relative) const { return W(dir_) + u"\\" + W(relative); }
  void Write(const char* relative, const std::string& text) { std::ofstream(dir_ + "/" + relative) << text; }
  std::string Read(const char* relative) {
    std::stringstream text;
    text << std::ifstream(dir_ + "/" + relative).rdbuf();
    return text.str();
  }
  HANDLE Open(const char* relative, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileW(P(relative).c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
  }

  CvTempStateRoot root_;
  std::string dir_;
};

TEST_F(FileCallsTest, ReadWriteSeekAndTruncate) {
  HANDLE file = Open("a.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "6789");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);  // end of file is success with nothing read
  OVERLAPPED at{};
  at.Offset = 2;
  ASSERT_TRUE(ReadFile(file, buffer, 3, &done, &at));
  EXPECT_EQ(std::string(buffer, done), "234");

  LARGE_INTEGER move{}, position{};
  move.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(file, move, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 5);
  ASSERT_TRUE(SetEndOfFile(file));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 5u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(FlushFileBuffers(file));

  FILETIME written{};
  written.dwHighDateTime = 0x01D00000;  // 2014
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  FILETIME back{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &back));
  EXPECT_EQ(back.dwHighDateTime, written.dwHighDateTime);
  EXPECT_EQ(back.dwLowDateTime, written.dwLowDateTime);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Read("a.bin"), "01234");

  EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileCallsTest, DispositionsAndAccess) {
  Write("old.txt", "old");
  HANDLE file = Open("old.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  char byte;
  DWORD done;
  EXPECT_FALSE(ReadFile(file, &byte, 1, &done, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(file);
  EXPECT_EQ(Read("old.txt"), "");

  file = Open("new.txt", GENERIC_READ, OPEN_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(file);

  Write("keep.txt", "keep");
  file = Open("keep.txt", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(file);
  EXPECT_EQ(Read("keep.txt"), "keep");
  file = Open("keep.txt", GENERIC_WRITE, TRUNCATE_EXISTING);
  CloseHandle(file);
  EXPECT_EQ(Read("keep.txt"), "");

  mkdir((dir_ + "/folder").c_str(), 0777);
  file = Open("folder", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time{};
  EXPECT_TRUE(GetFileTime(file, &time, nullptr, nullptr));
  CloseHandle(file);

  file = Open("temp.txt", GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_NE(GetFileAttributesW(P("temp.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesW(P("temp.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileCallsTest, MainFailuresMapToTheirCodes) {
  Write("file.txt", "x");
  Write("other.txt", "y");
  mkdir((dir_ + "/full").c_str(), 0777);
  Write("full/inside", "z");
  std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  } cases[] = {
      {"open missing file", [&] { return Open("none.txt", GENERIC_READ, OPEN_EXISTING) != INVALID_HANDLE_VALUE; },
       ERROR_FILE_NOT_FOUND},
      {"open in missing folder",
       [&] { return Open("none\\x.txt", GENERIC_WRITE, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; },
       ERROR_PATH_NOT_FOUND},
      {"create new over existing",
       [&] { return Open("file.txt", GENERIC_WRITE, CREATE_NEW) != INVALID_HANDLE_VALUE; }, ERROR_FILE_EXISTS},
      {"open folder as file", [&] { return Open("full", GENERIC_READ, OPEN_EXISTING) != INVALID_HANDLE_VALUE; },
       ERROR_ACCESS_DENIED},
      {"name too long",
       [&] { return Open(longName.c_str(), GENERIC_WRITE, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; },
       ERROR_FILENAME_EXCED_RANGE},
      {"create existing folder", [&] { return CreateDirectoryW(P("full").c_str(), nullptr) != 0; },
       ERROR_ALREADY_EXISTS},
      {"create folder, parent missing", [&] { return CreateDirectoryW(P("a\\b").c_str(), nullptr) != 0; },
       ERROR_PATH_NOT_FOUND},
      {"remove full folder", [&] { return RemoveDirectoryW(P("full").c_str()) != 0; }, ERROR_DIR_NOT_EMPTY},
      {"remove a file as folder", [&] { return RemoveDirectoryW(P("file.txt").c_str()) != 0; }, ERROR_DIRECTORY},
      {"delete missing", [&] { return DeleteFileW(P("none.txt").c_str()) != 0; }, ERROR_FILE_NOT_FOUND},
      {"delete folder", [&] { return DeleteFileW(P("full").c_str()) != 0; }, ERROR_ACCESS_DENIED},
      {"move onto existing", [&] { return MoveFileExW(P("file.txt").c_str(), P("other.txt").c_str(), 0) != 0; },
       ERROR_ALREADY_EXISTS},
      {"move missing", [&] { return MoveFileExW(P("none").c_str(), P("x").c_str(), 0) != 0; },
       ERROR_FILE_NOT_FOUND},
      {"copy onto existing", [&] { return CopyFileW(P("file.txt").c_str(), P("other.txt").c_str(), TRUE) != 0; },
       ERROR_FILE_EXISTS},
      {"attributes of missing",
       [&] { return GetFileAttributesW(P("none\\x").c_str()) != INVALID_FILE_ATTRIBUTES; }, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(ErrnoMapping, CodesTheCallsCannotProvokeHere) {
  struct Case {
    int err;
    DWORD error;
  } cases[] = {{EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},     {EEXIST, ERROR_FILE_EXISTS},
               {ENOSPC, ERROR_DISK_FULL},     {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
               {EXDEV, ERROR_NOT_SAME_DEVICE}, {EBUSY, ERROR_SHARING_VIOLATION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(CvErrnoToWin32(c.err, "/tmp/x", ERROR_FILE_EXISTS), c.error);
  }
  EXPECT_EQ(CvErrnoToWin32(EEXIST, "/tmp/x", ERROR_ALREADY_EXISTS), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(CvErrnoToWin32(ENOENT, "/tmp/x", 0), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CvErrnoToWin32(ENOENT, "/no-such-folder-here/x", 0), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileCallsTest, AttributesMovesAndCopies) {
  Write("doc.txt", "text");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(P("doc.txt").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeLow, 4u);
  EXPECT_TRUE(SetFileAttributesW(W(dir_).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(W(dir_).c_str()), FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(SetFileAttributesW(P("doc.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(P("doc.txt").c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(P("doc.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(P("doc.txt").c_str(), FILE_ATTRIBUTE_NORMAL));

  ASSERT_TRUE(CopyFileW(P("doc.txt").c_str(), P("copy.txt").c_str(), TRUE));
  EXPECT_EQ(Read("copy.txt"), "text");
  WIN32_FILE_ATTRIBUTE_DATA copied{};
  ASSERT_TRUE(GetFileAttributesExW(P("copy.txt").c_str(), GetFileExInfoStandard, &copied));
  EXPECT_EQ(copied.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);

  Write("new.txt", "new");
  ASSERT_TRUE(MoveFileExW(P("new.txt").c_str(), P("copy.txt").c_str(), MOVEFILE_REPLACE_EXISTING |
                                                                       MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(Read("copy.txt"), "new");
  ASSERT_TRUE(MoveFileW(P("copy.txt").c_str(), P("moved.txt").c_str()));
  EXPECT_EQ(Read("moved.txt"), "new");
  EXPECT_TRUE(DeleteFileW(P("moved.txt").c_str()));
  ASSERT_TRUE(CreateDirectoryW(P("empty").c_str(), nullptr));
  EXPECT_TRUE(RemoveDirectoryW(P("empty").c_str()));

  ULARGE_INTEGER free{}, total{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(W(dir_).c_str(), &free, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
}

TEST_F(FileCallsTest, MovesAcrossFileSystemsNeedCopyAllowed) {
  // Another file system than the test's folder: the memory one, or the disk's when the test's folder is in memory.
  struct stat here{}, there{};
  const char* far = nullptr;
  if (stat(dir_.c_str(), &here) == 0) {
    for (const char* candidate : {"/dev/shm", "/tmp", "/var/tmp"}) {
      if (stat(candidate, &there) == 0 && here.st_dev != there.st_dev && access(candidate, W_OK) == 0) {
        far = candidate;
        break;
      }
    }
  }
  if (!far) GTEST_SKIP() << "no second file system";
  Write("far.txt", "far");
  std::u16string target = W(far) + u"/cv-files-test-" + W(std::to_string(getpid()));
  EXPECT_FALSE(MoveFileExW(P("far.txt").c_str(), target.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  ASSERT_TRUE(MoveFileExW(P("far.txt").c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetFileAttributesW(P("far.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(target.c_str()));
}

TEST_F(FileCallsTest, FindPatterns) {
  for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.log", "noext", "a1.txt"}) Write(name, "");
  mkdir((dir_ + "/Sub").c_str(), 0777);
  using Names = std::set<std::string>;
  const Names all = {".", "..", "Alpha.txt", "beta.TXT", "gamma.log", "noext", "a1.txt", "Sub"};
  struct Case {
    const char* pattern;
    Names names;
    DWORD error;
  } cases[] = {
      {"*", all, 0},
      {"*.*", all, 0},
      {"*.txt", {"Alpha.txt", "beta.TXT", "a1.txt"}, 0},
      {"?1.*", {"a1.txt"}, 0},
      {"*a*.t?t", {"Alpha.txt", "beta.TXT", "a1.txt"}, 0},
      {"ALPHA.TXT", {"Alpha.txt"}, 0},
      {"sub", {"Sub"}, 0},
      {"*.xyz", {}, ERROR_FILE_NOT_FOUND},
      {"missing\\*", {}, ERROR_PATH_NOT_FOUND},
      {"a|b*", {}, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(P(c.pattern).c_str(), &found);
    if (c.error) {
      EXPECT_EQ(find, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    Names names;
    do {
      names.insert(WideToUtf8(found.cFileName));
      if (WideToUtf8(found.cFileName) == "Sub") {
        EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
      }
    } while (FindNextFileW(find, &found));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

}  // namespace
