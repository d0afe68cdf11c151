#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Resources/Version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

std::u16string BinFile(const char* name) {
  char path[PATH_MAX];
  std::string exe = realpath("/proc/self/exe", path);
  return Utf8ToWide(exe.substr(0, exe.rfind('/') + 1) + name);
}

class VersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    marker_ = root_.path() + "/constructor-ran";
    setenv("CV_RESTEST_MARKER", marker_.c_str(), 1);
  }
  void TearDown() override { unsetenv("CV_RESTEST_MARKER"); }
  CvTempStateRoot root_;
  std::string marker_;
};

TEST_F(VersionTest, ReadsVersionInformationWithoutRunningTheModule) {
  std::u16string file = BinFile("CvResTest.so");
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  EXPECT_NE(access(marker_.c_str(), F_OK), 0) << "the module's code ran";

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00070001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00020159u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00070001u);

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<WORD*>(value)[0], 0x409);
  EXPECT_EQ(static_cast<WORD*>(value)[1], 1200);

  struct Case {
    const char16_t* path;
    const char16_t* text;  // null: absent
  } cases[] = {
      {u"\\StringFileInfo\\040904b0\\CompanyName", u"Test Company"},
      {u"\\StringFileInfo\\040904B0\\originalfilename", u"CvResTest.dll"},
      {u"\\StringFileInfo\\040904b0\\FileVersion", u"7.1.2.345"},
      {u"\\StringFileInfo\\040904b0\\ProductName", nullptr},
      {u"\\StringFileInfo\\040704b0\\CompanyName", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    bool found = VerQueryValueW(block.data(), c.path, &value, &length);
    ASSERT_EQ(found, c.text != nullptr);
    if (!found) continue;
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), c.text);
    EXPECT_EQ(length, std::u16string(c.text).size() + 1);
  }
}

TEST_F(VersionTest, FilesWithoutVersionInformation) {
  struct Case {
    std::u16string file;
    DWORD error;
  } cases[] = {
      {BinFile("DEUCVRT.so"), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {BinFile("NoSuchFile.so"), ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.file));
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
