// Path resolution: drive table, prefixes, devices, invalid names, case-insensitive lookup, module endings.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Files.h>
#include <Registry/Registry.h>
#include <Sync/KernelObject.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::u16string W(const std::string& text) { return Utf8ToWide(text); }

// The Linux path written with "\" separators.
std::u16string Backslashed(const std::string& path) {
  std::u16string text = W(path);
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

void Touch(const std::string& path) { std::ofstream(path) << ""; }

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.path() + "/files";
    mkdir(dir_.c_str(), 0777);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd_.c_str()), 0); }

  // Defines letter: as target in the drive table (REG_MULTI_SZ, newest first).
  void DefineDrive(const char16_t* letter, const std::u16string& target) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCvDriveTableKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    std::u16string data = target + u'\0' + u'\0';
    ASSERT_EQ(RegSetValueExW(key, letter, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size() * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  CvTempStateRoot root_;
  std::string dir_;
  std::string savedCwd_;
};

TEST_F(PathsTest, EverySpellingReachesTheSameLinuxFile) {
  DefineDrive(u"Q:", W(dir_));
  DefineDrive(u"P:", u"\\??\\Q:\\Sub");  // a drive defined through another, in the platform's form
  ASSERT_TRUE(CreateDirectoryW(u"Q:\\Sub", nullptr));
  HANDLE file = CreateFileW(u"q:\\Sub\\note.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  const std::string expected = dir_ + "/Sub/note.txt";
  const std::u16string spellings[] = {
      u"Q:\\Sub\\note.txt",
      u"C:" + Backslashed(dir_) + u"\\Sub\\note.txt",
      Backslashed(dir_) + u"\\sub\\NOTE.TXT",
      W(dir_) + u"/Sub/./x/../note.txt",
      u"\\\\?\\Q:\\Sub\\note.txt",
      u"\\??\\Q:/Sub/note.txt",
      u"P:\\note.txt",
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(WideToUtf8(spelling));
    std::string path;
    EXPECT_EQ(CvResolvePath(spelling.c_str(), &path), ERROR_SUCCESS);
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(PathFileExistsW(spelling.c_str()));
  }
}

TEST_F(PathsTest, UnreachablePathsFail) {
  DefineDrive(u"V:", u"\\Device\\Ksfs\\Vault\\1");
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"R:\\x.txt", ERROR_PATH_NOT_FOUND},  // undefined letter
      {u"V:\\x.txt", ERROR_PATH_NOT_FOUND},  // a raw device is no folder
      {u"\\\\otherhost\\share\\x", ERROR_BAD_NETPATH},
      {u"\\\\?\\UNC\\otherhost\\share\\x", ERROR_BAD_NETPATH},
      {u"\\\\.\\COM1", ERROR_FILE_NOT_FOUND},
      {u"\\\\.\\MONO", ERROR_FILE_NOT_FOUND},  // no trace file named
      {u"", ERROR_PATH_NOT_FOUND},
  };
  unsetenv("CORVANA_TRACE_FILE");
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    std::string path;
    EXPECT_EQ(CvResolvePath(c.path, &path), c.error);
    SetLastError(0);
    EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(PathsTest, ReservedAndIllFormedNamesAreInvalid) {
  const char16_t* invalid[] = {u"CON",   u"con.txt", u"Lpt9.log", u"nul",  u"AUX.ini", u"prn",  u"com1.x.y",
                               u"a<b",   u"a>b",     u"a|b",      u"a\"b", u"a?b",     u"a*b", u"a:b",
                               u"a\x01", u"x\x1F"};
  for (const char16_t* name : invalid) {
    SCOPED_TRACE(WideToUtf8(name));
    std::u16string path = Backslashed(dir_) + u"\\" + name;
    std::string linuxPath;
    EXPECT_EQ(CvResolvePath(path.c_str(), &linuxPath), ERROR_INVALID_NAME);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  const char16_t* valid[] = {u"COM10", u"CONSOLE", u"com0", u"nul_", u"LPT"};
  for (const char16_t* name : valid) {
    SCOPED_TRACE(WideToUtf8(name));
    std::string linuxPath;
    EXPECT_EQ(CvResolvePath((Backslashed(dir_) + u"\\" + name).c_str(), &linuxPath), ERROR_SUCCESS);
  }
}

// Folders that are there already are taken as they are, whatever their names (a state root below a Linux folder
// named "con"); the names a path would make below them still keep the rules.
TEST_F(PathsTest, ReservedNamesThatAreThereAlreadyAreTakenAsTheyAre) {
  for (const char* folder : {"con", "nul", "aux", "CON", "con.d"}) {
    SCOPED_TRACE(folder);
    const std::string there = dir_ + "/" + folder;
    ASSERT_EQ(0, mkdir(there.c_str(), 0777));
    const std::u16string made = Utf8ToWide(there) + u"/store";
    EXPECT_TRUE(CreateDirectoryW(made.c_str(), nullptr)) << GetLastError();
    std::string linuxPath;
    EXPECT_EQ(ERROR_SUCCESS, CvResolvePath((Backslashed(dir_) + u"\\" + Utf8ToWide(folder)).c_str(), &linuxPath));
    EXPECT_EQ(there, linuxPath);
    EXPECT_FALSE(CreateDirectoryW((made + u"/nul").c_str(), nullptr));
    EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
  }
}

TEST_F(PathsTest, LookupFindsCaseVariantsAndModuleEndings) {
  mkdir((dir_ + "/Bin").c_str(), 0777);
  Touch(dir_ + "/Bin/Engine.so");
  Touch(dir_ + "/Bin/savetool");
  Touch(dir_ + "/Bin/Dup");
  Touch(dir_ + "/Bin/dup");
  Touch(dir_ + "/Bin/lib.dll");
  struct Case {
    const char* relative;  // under dir_, "\"-separated
    const char* expected;  // under dir_
  } cases[] = {
      {"\\BIN\\engine.DLL", "/Bin/Engine.so"},
      {"\\bin\\SAVETOOL.EXE", "/Bin/savetool"},
      {"\\bin\\lib.dll", "/Bin/lib.dll"},          // an existing ".dll" file is itself
      {"\\bin\\DUP", "/Bin/DUP"},                  // two case variants: none is chosen
      {"\\bin\\Dup", "/Bin/Dup"},                  // the exact name wins
      {"\\Missing\\Bin\\x.dll", "/Missing/Bin/x.dll"},  // after a missing folder, names stay as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    std::string path;
    EXPECT_EQ(CvResolvePath((Backslashed(dir_) + W(c.relative)).c_str(), &path), ERROR_SUCCESS);
    EXPECT_EQ(path, dir_ + c.expected);
  }
}

TEST_F(PathsTest, RelativePathsFollowTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(Backslashed(dir_).c_str()));
  char16_t buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), dir_.size());
  EXPECT_EQ(std::u16string(buffer), W(dir_));
  EXPECT_EQ(GetCurrentDirectoryW(3, buffer), dir_.size() + 1);  // too small: the size needed
  std::string path;
  EXPECT_EQ(CvResolvePath(u"sub\\..\\a.txt", &path), ERROR_SUCCESS);
  EXPECT_EQ(path, dir_ + "/a.txt");
  EXPECT_EQ(CvResolvePath(u"..\\files\\.\\b", &path), ERROR_SUCCESS);
  EXPECT_EQ(path, dir_ + "/b");
  Touch(dir_ + "/plain");
  EXPECT_FALSE(SetCurrentDirectoryW(u"plain"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(SetCurrentDirectoryW(u"nothing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PathsTest, TraceDeviceAppendsToTheTraceFile) {
  std::string trace = dir_ + "/trace.log";
  setenv("CORVANA_TRACE_FILE", trace.c_str(), 1);
  for (const char* line : {"first\n", "second\n"}) {
    HANDLE device = CreateFileW(u"\\\\.\\mono", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(device, line, static_cast<DWORD>(strlen(line)), &written, nullptr));
    CloseHandle(device);
  }
  unsetenv("CORVANA_TRACE_FILE");
  std::stringstream text;
  text << std::ifstream(trace).rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");
}

TEST_F(PathsTest, FullPathAndTemporaryNames) {
  char16_t buffer[MAX_PATH];
  LPWSTR filePart = nullptr;
  DWORD length = GetFullPathNameW(u"C:\\a\\.\\b\\..\\c.txt", MAX_PATH, buffer, &filePart);
  EXPECT_EQ(std::u16string(buffer), u"/a/c.txt");
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::u16string(filePart), u"c.txt");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\c.txt", 4, buffer, nullptr), 9u);  // too small: the size needed

  char16_t name[MAX_PATH];
  UINT unique = GetTempFileNameW(Backslashed(dir_).c_str(), u"vault", 0, name);
  ASSERT_NE(unique, 0u);
  EXPECT_EQ(std::u16string(name).rfind(W(dir_) + u"/vau", 0), 0u);
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // created
  EXPECT_EQ(GetTempFileNameW(Backslashed(dir_).c_str(), u"x", 0xAB, name), 0xABu);
  EXPECT_EQ(std::u16string(name), W(dir_) + u"/xAB.tmp");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // only named
  EXPECT_EQ(GetTempFileNameW((Backslashed(dir_) + u"\\none").c_str(), u"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_GT(GetTempPathW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(buffer[wcslen(buffer) - 1], u'/');
}

TEST(PathText, ShellHelpersWorkOnText) {
  enum Op { RemoveFileSpec, FindExtension, FindFileName, Append, AddBackslash, Unquote };
  struct Case {
    Op op;
    const char16_t* input;
    const char16_t* more;
    const char16_t* expected;
  } cases[] = {
      {RemoveFileSpec, u"C:\\a\\b.txt", nullptr, u"C:\\a"},
      {RemoveFileSpec, u"C:\\a", nullptr, u"C:\\"},
      {RemoveFileSpec, u"C:\\", nullptr, u"C:\\"},
      {RemoveFileSpec, u"/srv/x", nullptr, u"/srv"},
      {RemoveFileSpec, u"/x", nullptr, u"/"},
      {RemoveFileSpec, u"name", nullptr, u""},
      {FindExtension, u"C:\\a.b\\file.tar.gz", nullptr, u".gz"},
      {FindExtension, u"C:\\a.b\\file", nullptr, u""},
      {FindFileName, u"C:\\dir\\file.txt", nullptr, u"file.txt"},
      {FindFileName, u"/srv/dir/", nullptr, u"dir/"},
      {FindFileName, u"C:file", nullptr, u"file"},
      {Append, u"C:\\a", u"\\b.txt", u"C:\\a\\b.txt"},
      {Append, u"/srv", u"x", u"/srv/x"},
      {Append, u"C:\\a\\", u"b", u"C:\\a\\b"},
      {AddBackslash, u"C:\\a", nullptr, u"C:\\a\\"},
      {AddBackslash, u"/srv", nullptr, u"/srv/"},
      {AddBackslash, u"C:\\a\\", nullptr, u"C:\\a\\"},
      {Unquote, u"\"C:\\Program Files\\x\"", nullptr, u"C:\\Program Files\\x"},
      {Unquote, u"\"half", nullptr, u"\"half"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.input));
    char16_t buffer[MAX_PATH] = {};
    std::copy_n(c.input, wcslen(c.input) + 1, buffer);
    const char16_t* result = buffer;
    switch (c.op) {
      case RemoveFileSpec: PathRemoveFileSpecW(buffer); break;
      case FindExtension: result = PathFindExtensionW(buffer); break;
      case FindFileName: result = PathFindFileNameW(buffer); break;
      case Append: EXPECT_TRUE(PathAppendW(buffer, c.more)); break;
      case AddBackslash: EXPECT_NE(PathAddBackslashW(buffer), nullptr); break;
      case Unquote: PathUnquoteSpacesW(buffer); break;
    }
    EXPECT_EQ(std::u16string(result), c.expected);
  }
  char16_t full[MAX_PATH];
  std::fill_n(full, MAX_PATH - 1, u'a');
  full[MAX_PATH - 1] = 0;
  EXPECT_EQ(PathAddBackslashW(full), nullptr);
  EXPECT_FALSE(PathAppendW(full, u"b"));
}

}  // namespace
