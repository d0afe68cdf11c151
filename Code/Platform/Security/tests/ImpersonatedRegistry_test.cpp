// HKEY_CURRENT_USER is the hive of the user a thread impersonates, per thread, and the process user's again after
// RevertToSelf.
#include "SecurityTestRoot.h"

#include <Registry/Registry.h>
#include <Security/Security.h>
#include <Sync/KernelObject.h>

#include <barrier>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

class ImpersonatedRegistryTest : public sectest::SecurityRoot {
 protected:
  static HANDLE TokenOf(uid_t uid) {
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token)) << GetLastError();
    return token;
  }
  static LONG WriteWho(HKEY root, const std::u16string& who) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(root, u"Software\\Vault", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(key, u"Who", 0, REG_SZ, reinterpret_cast<const BYTE*>(who.c_str()),
                            static_cast<DWORD>((who.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status;
  }
  // The "Who" value under root's Software\Vault, or "error <code>".
  static std::string ReadWho(HKEY root, const char16_t* subKey = u"Software\\Vault") {
    char16_t text[64] = {};
    DWORD size = sizeof text;
    const LONG status = RegGetValueW(root, subKey, u"Who", RRF_RT_REG_SZ, nullptr, text, &size);
    return status == ERROR_SUCCESS ? WideToUtf8(text) : "error " + std::to_string(status);
  }
};

TEST_F(ImpersonatedRegistryTest, CurrentUserIsTheImpersonatedUsersHiveUntilRevert) {
  HANDLE bob = TokenOf(sectest::Bob());
  ASSERT_TRUE(ImpersonateLoggedOnUser(bob)) << GetLastError();
  EXPECT_EQ(WriteWho(HKEY_CURRENT_USER, u"bob"), ERROR_SUCCESS);
  EXPECT_EQ(ReadWho(HKEY_CURRENT_USER), "bob");
  ASSERT_TRUE(RevertToSelf());

  EXPECT_EQ(ReadWho(HKEY_CURRENT_USER), "error 2") << "the process user's hive is untouched";
  EXPECT_EQ(ReadWho(HKEY_USERS, sectest::Ids(u"S-1-22-1-{1}\\Software\\Vault").c_str()), "bob");
  if (geteuid() == 0) {
    struct stat info {};
    ASSERT_EQ(stat((root_.path() + sectest::Ids("/registry/users/S-1-22-1-{1}.db")).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, sectest::Bob()) << "a hive root makes for a user is that user's";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  CloseHandle(bob);
}

TEST_F(ImpersonatedRegistryTest, TwoThreadsImpersonatingAtOnceEachSeeTheirOwnHive) {
  struct Case {
    uid_t uid;
    std::u16string name;
  } cases[] = {{sectest::Alice(), u"alice"}, {sectest::Bob(), u"bob"}};
  std::barrier meet(2);
  std::string seen[2];
  auto run = [&](int i) {
    HANDLE token = TokenOf(cases[i].uid);
    ImpersonateLoggedOnUser(token);
    meet.arrive_and_wait();  // both impersonate before either writes
    WriteWho(HKEY_CURRENT_USER, cases[i].name);
    meet.arrive_and_wait();  // both wrote before either reads
    seen[i] = ReadWho(HKEY_CURRENT_USER);
    RevertToSelf();
    CloseHandle(token);
  };
  std::thread first(run, 0), second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(seen[0], "alice");
  EXPECT_EQ(seen[1], "bob");
}

}  // namespace
