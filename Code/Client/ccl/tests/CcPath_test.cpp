#include <Ccl/CcLoadLibrary.h>
#include <Ccl/CcPath.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Files/Files.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(CcPath, SplitsDrivesUncAndLongPrefixes) {
  struct Case {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* directory;
    const char16_t* name;
    const char16_t* extension;
    DWORD prefix;
  } cases[] = {
      {u"\\\\?\\UNC\\srv\\share\\dir\\file.txt", u"\\\\srv\\share", u"\\dir\\", u"file", u".txt", 0x3},
      {u"\\\\srv\\share\\dir\\file.txt", u"\\\\srv\\share", u"\\dir\\", u"file", u".txt", 0x2},
      {u"\\\\?\\C:\\a\\b.log", u"C:", u"\\a\\", u"b", u".log", 0x1},
      {u"C:\\a\\b.tar.gz", u"C:", u"\\a\\", u"b.tar", u".gz", 0},
      {u"/srv/vaults/x.db", u"", u"/srv/vaults/", u"x", u".db", 0},
      {u"name", u"", u"", u"name", u"", 0},
      {u"", u"", u"", u"", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    CcPath path(c.path);
    EXPECT_EQ(path.GetParts(CC_PATH_DRIVE).str(), c.drive);
    EXPECT_EQ(path.GetParts(CC_PATH_DIRECTORY).str(), c.directory);
    EXPECT_EQ(path.GetFileTitle().str(), c.name);
    EXPECT_EQ(path.GetParts(CC_PATH_EXTENSION).str(), c.extension);
    EXPECT_EQ(path.GetPrefixFlags(), c.prefix);
    EXPECT_EQ(path.GetParts(0).str(), u"");
  }
}

TEST(CcPath, ReplacingPartsKeepsPrefixes) {
  struct Case {
    const char16_t* path;
    const char16_t* source;
    DWORD selection;
    const char16_t* expected;
  } cases[] = {
      {u"\\\\?\\UNC\\srv\\share\\dir\\file.txt", u".csv", CC_PATH_EXTENSION, u"\\\\?\\UNC\\srv\\share\\dir\\file.csv"},
      {u"\\\\srv\\share\\dir\\file.txt", u"other.log", CC_PATH_NAME | CC_PATH_EXTENSION, u"\\\\srv\\share\\dir\\other.log"},
      {u"\\\\?\\C:\\a\\b.log", u"x\\y\\", CC_PATH_DIRECTORY, u"\\\\?\\C:x\\y\\b.log"},
      {u"\\\\?\\C:\\a\\b.log", u"D:\\e\\", CC_PATH_DRIVE | CC_PATH_DIRECTORY, u"D:\\e\\b.log"},
      {u"report.log", u"C:\\Program\\app.exe", CC_PATH_DRIVE | CC_PATH_DIRECTORY, u"C:\\Program\\report.log"},
      {u"C:\\logs\\run.log", u".csv", CC_PATH_EXTENSION, u"C:\\logs\\run.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    CcPath path(c.path);
    EXPECT_EQ(path.ReplaceParts(c.source, c.selection).str(), c.expected);
  }
  CcPath module(static_cast<HMODULE>(nullptr));
  ASSERT_FALSE(module.GetPath().IsEmpty());
  CcPath bare(u"settings.ini");
  EXPECT_EQ(bare.ReplaceParts(module.GetPath(), CC_PATH_DRIVE | CC_PATH_DIRECTORY).str(),
            (module.GetDirectory() + u"settings.ini").str());
}

TEST(CcPath, ShellFolders) {
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  std::string saved = previous ? previous : "";
  setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
  CcPath path(u"/tmp/app.ini");
  EXPECT_EQ(path.ReplaceParts(reinterpret_cast<const char16_t*>(CC_FOLDER_APPDATA), CC_PATH_DIRECTORY).str(),
            u"/home/someone/.cfg\\app.ini");
  CcPath unknown(u"/tmp/app.ini");
  EXPECT_EQ(unknown.ReplaceParts(reinterpret_cast<const char16_t*>(0x7777), CC_PATH_DIRECTORY).str(), u"app.ini");
  if (previous) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

class CcPathFiles : public ::testing::Test {
 protected:
  fs::path Make(const std::string& relative, const std::string& contents = "data") {
    fs::path p = fs::path(root_.path()) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << contents;
    return p;
  }
  static std::u16string Wide(const fs::path& p) { return Utf8ToWide(p.string()); }

  CvTempStateRoot root_;
};

TEST_F(CcPathFiles, ExistsSizeAndDelete) {
  fs::path file = Make("f/size.bin", "12345");
  CcPath path(Wide(file).c_str());
  EXPECT_TRUE(path.Exists());
  EXPECT_EQ(path.GetSize(), 5u);
  EXPECT_EQ(path.GetInfo().size, 5u);
  EXPECT_TRUE(path.Delete());
  EXPECT_EQ(path.GetInfo().size, 0u);
  EXPECT_FALSE(path.Exists());
  EXPECT_EQ(path.GetSize(), 0u);
  EXPECT_FALSE(path.Delete());
}

TEST_F(CcPathFiles, DeleteDirectory) {
  fs::path top = fs::path(root_.path()) / "tree";
  Make("tree/a.txt");
  fs::path readOnly = Make("tree/ro.txt");
  Make("tree/sub/b.txt");
  ASSERT_TRUE(SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  // Without 0x1 the sub-folder stays, so the folder cannot go.
  EXPECT_TRUE(FAILED(CcDeleteDirectory(Wide(top).c_str(), 0)));
  EXPECT_FALSE(fs::exists(top / "a.txt"));
  EXPECT_FALSE(fs::exists(readOnly));
  EXPECT_TRUE(fs::exists(top / "sub" / "b.txt"));
  // 0x11 empties the tree and keeps the folder.
  EXPECT_EQ(CcDeleteDirectory(Wide(top).c_str(), 0x11), S_OK);
  EXPECT_TRUE(fs::exists(top));
  EXPECT_TRUE(fs::is_empty(top));
  EXPECT_EQ(CcDeleteDirectory(Wide(top).c_str(), 0x1), S_OK);
  EXPECT_FALSE(fs::exists(top));
  EXPECT_EQ(CcDeleteDirectory(Wide(top).c_str(), 0x1), S_OK);
}

TEST_F(CcPathFiles, ClearReadOnly) {
  fs::path file = Make("ro.txt");
  std::u16string name = Wide(file);
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CcClearReadOnly(name.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CcClearReadOnly(name.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CcClearReadOnly(u"/no/such/file"), INVALID_FILE_ATTRIBUTES);
}

TEST(CcLoadLibrary, ResolvesProceduresByName) {
  CcLoadLibraryFunc library(u"libcv_com.so");
  ASSERT_TRUE(library.IsLoaded());
  CcProcEntry entry;
  entry.name = u"SysStringLen";
  EXPECT_TRUE(library.GetProc(&entry));
  EXPECT_NE(entry.address, nullptr);
  entry.name = u"NoSuchProcedure";
  EXPECT_FALSE(library.GetProc(&entry));
  EXPECT_EQ(entry.address, nullptr);
  CcLoadLibrary missing(u"NoSuchModule.dll");
  EXPECT_FALSE(missing.IsLoaded());
  CcProcEntry none;
  none.name = u"x";
  EXPECT_FALSE(missing.GetProc(&none));
  CcLoadLibrary attached;
  attached.Attach(library.GetModule());
  attached.Free();
  entry.name = u"SysStringLen";
  EXPECT_TRUE(library.GetProc(&entry));  // freeing an attached handle left the module loaded
}

}  // namespace
