// Drive letters on a temporary state root: definitions stack and are removed newest first, exactly or by their
// beginning; the drive kinds; and a letter mapped to a folder is usable in paths.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Directory/Drives.h>
#include <Files/Paths.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The targets of drive, newest first; empty with the last error when it has none.
std::vector<std::u16string> Targets(const char16_t* drive) {
  char16_t buffer[512];
  const DWORD count = QueryDosDeviceW(drive, buffer, 512);
  std::vector<std::u16string> targets;
  for (DWORD at = 0; at < count && buffer[at];) {
    targets.emplace_back(buffer + at);
    at += static_cast<DWORD>(targets.back().size()) + 1;
  }
  return targets;
}

TEST(DrivesTest, DefinitionsStackAndAreRemovedNewestFirst) {
  CvTempStateRoot root;
  using List = std::vector<std::u16string>;
  EXPECT_EQ(List{}, Targets(u"K:"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(List{u"/"}, Targets(u"c:"));  // C is the root while it has no definition of its own
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"k:", u"\\Device\\Ksfs\\Vault\\D-One"));
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"K:", u"\\Device\\Ksfs\\Vault\\D-Two"));
  ASSERT_TRUE(DefineDosDeviceW(0, u"K:", u"/srv"));
  EXPECT_EQ((List{u"/srv", u"\\Device\\Ksfs\\Vault\\D-Two", u"\\Device\\Ksfs\\Vault\\D-One"}), Targets(u"K:"));
  char16_t small[8];
  EXPECT_EQ(0u, QueryDosDeviceW(u"K:", small, 8));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  const DWORD exact = DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH | DDD_EXACT_MATCH_ON_REMOVE;
  const struct Case {
    const char* what;
    DWORD flags;
    const char16_t* target;
    BOOL ok;
    List left;
  } cases[] = {
      {"exact match of a part only", exact, u"\\Device\\Ksfs\\Vault\\D-", FALSE,
       {u"/srv", u"\\Device\\Ksfs\\Vault\\D-Two", u"\\Device\\Ksfs\\Vault\\D-One"}},
      {"exact match of an older one", exact, u"\\Device\\Ksfs\\Vault\\D-One", TRUE,
       {u"/srv", u"\\Device\\Ksfs\\Vault\\D-Two"}},
      {"the newest", DDD_REMOVE_DEFINITION, nullptr, TRUE, {u"\\Device\\Ksfs\\Vault\\D-Two"}},
      {"by its beginning", DDD_REMOVE_DEFINITION, u"\\Device\\Ksfs", TRUE, {}},
      {"nothing left", DDD_REMOVE_DEFINITION, nullptr, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.ok, DefineDosDeviceW(c.flags, u"K:", c.target));
    if (!c.ok) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    }
    EXPECT_EQ(c.left, Targets(u"K:"));
  }
  EXPECT_FALSE(DefineDosDeviceW(0, u"KK:", u"/srv"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(DefineDosDeviceW(0, u"K:", nullptr));
}

TEST(DrivesTest, KindsFollowTheNewestTargetAndFolderLettersServePaths) {
  CvTempStateRoot root;
  std::filesystem::create_directories(root.path() + "/data");
  ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(root.path() + "/data").c_str()));
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"V:", u"\\Device\\Ksfs\\Vault\\D-Store"));
  const struct Case {
    const char16_t* root;
    UINT kind;
  } cases[] = {
      {u"C:\\", DRIVE_FIXED}, {u"d:\\", DRIVE_FIXED},       {u"V:", DRIVE_REMOTE},
      {u"Q:\\", DRIVE_NO_ROOT_DIR}, {u"\\\\x\\y", DRIVE_NO_ROOT_DIR}, {nullptr, DRIVE_NO_ROOT_DIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? WideToUtf8(c.root) : "null");
    EXPECT_EQ(c.kind, GetDriveTypeW(c.root));
  }
  EXPECT_EQ((1u << 2) | (1u << 3) | (1u << 21), GetLogicalDrives());

  std::string resolved;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvResolvePath(u"D:\\inner", &resolved));
  EXPECT_EQ(root.path() + "/data/inner", resolved);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), CvResolvePath(u"V:\\inner", &resolved));
}

}  // namespace
