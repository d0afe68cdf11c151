// User-scope data protection uses the key of the user the thread impersonates: keys/users/<that SID>.key, owned by
// that user (a root process makes it so), never the process user's key.
#include "ProtectionKey.h"
#include "SecurityTestRoot.h"

#include <Security/DataProtection.h>
#include <Security/Security.h>
#include <Sync/KernelObject.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class ImpersonatedKeysTest : public sectest::SecurityRoot {
 protected:
  void TearDown() override { RevertToSelf(); }

  static void Impersonate(uid_t uid) {
    HANDLE token = nullptr;
    ASSERT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token)) << GetLastError();
    ASSERT_TRUE(ImpersonateLoggedOnUser(token)) << GetLastError();
    CloseHandle(token);
  }
  // The user-scope blob of "secret", or empty with *error.
  static std::vector<BYTE> Protect(DWORD* error) {
    char secret[] = "secret";
    DATA_BLOB in{6, reinterpret_cast<BYTE*>(secret)}, out{};
    if (!CryptProtectData(&in, u"d", nullptr, nullptr, nullptr, 0, &out)) {
      *error = GetLastError();
      return {};
    }
    std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    *error = ERROR_SUCCESS;
    return blob;
  }
  static DWORD Unprotect(std::vector<BYTE> blob) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()}, out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return GetLastError();
    const std::string clear(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return clear == "secret" ? ERROR_SUCCESS : ERROR_INVALID_DATA;
  }
  // The key file of the account whose SID text is sid ("{0}", "{1}", ...: the test accounts' IDs).
  std::string UserKey(const char* sid) const { return root_.path() + "/keys/users/" + sectest::Ids(sid) + ".key"; }
};

TEST_F(ImpersonatedKeysTest, ProtectionUsesTheImpersonatedUsersKey) {
  Impersonate(sectest::Bob());
  std::string path;
  ASSERT_EQ(cvsec::ProtectionKey::PathFor(false, &path), ERROR_SUCCESS);
  EXPECT_EQ(path, UserKey("S-1-22-1-{1}"));
  DWORD error = 0;
  const std::vector<BYTE> blob = Protect(&error);
  ASSERT_TRUE(RevertToSelf());  // the checks below read the state root as the process
  struct stat info {};
  if (geteuid() != 0) {
    // Only root can give a new key to another user.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_NE(stat(path.c_str(), &info), 0);
    return;
  }
  ASSERT_EQ(error, ERROR_SUCCESS);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, sectest::Bob()) << "the user's key is the user's";
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  Impersonate(sectest::Bob());
  EXPECT_EQ(Unprotect(blob), ERROR_SUCCESS);

  Impersonate(sectest::Alice());
  EXPECT_NE(Unprotect(blob), ERROR_SUCCESS) << "another user's blob";
  ASSERT_TRUE(RevertToSelf());
  EXPECT_NE(Unprotect(blob), ERROR_SUCCESS) << "the process user's key is another";
  Impersonate(sectest::Bob());
  EXPECT_EQ(Unprotect(blob), ERROR_SUCCESS);
}

TEST_F(ImpersonatedKeysTest, AKeyNotOwnedByTheImpersonatedUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a key to another user needs root";
  Impersonate(sectest::Bob());
  DWORD error = 0;
  const std::vector<BYTE> blob = Protect(&error);
  ASSERT_EQ(error, ERROR_SUCCESS);
  ASSERT_TRUE(RevertToSelf());
  ASSERT_EQ(chown(UserKey("S-1-22-1-{1}").c_str(), sectest::Alice(), static_cast<gid_t>(-1)), 0);
  Impersonate(sectest::Bob());
  EXPECT_EQ(Unprotect(blob), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
