// A temporary state root with a fixed computer name and an account file, shared by the area's tests:
// alice (in sudo: an administrator), bob, carol (locked); groups alice, users, sudo, devs. The accounts' own IDs
// are chosen at run time among those no account of the machine holds (TestSupport/TestAccountIds.h): alice {0},
// bob {1}, carol {2}, dave {3} (where a test adds him), the group devs {4}; texts name them so (Ids).
#pragma once

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Security/Sid.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/types.h>

namespace sectest {

inline uid_t Alice() { return CvTestAccountId(0); }
inline uid_t Bob() { return CvTestAccountId(1); }
// text with "{0}", "{1}", ... replaced by the test accounts' IDs.
inline std::string Ids(const std::string& text) { return CvWithTestAccountIds(text); }
inline std::u16string Ids(const std::u16string& text) { return CvWithTestAccountIds(text); }

inline void SetMachineString(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The text of a SID (for readable expectations).
inline std::string SidString(const void* sid) {
  WCHAR* text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<void*>(sid), &text)) return "<invalid>";
  std::string result = WideToUtf8(text);
  LocalFree(text);
  return result;
}

class SecurityRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteAccounts(DefaultAccounts());
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                     u"TestBox");
  }

  static std::string DefaultAccounts() {
    return Ids("user:alice:{0}:{0}:Alice Liddell:x\n"
               "user:bob:{1}:100:Bob:x\n"
               "user:carol:{2}:100:Carol:!x\n"
               "user:root:0:0:root:x\n"
               "group:alice:{0}:\n"
               "group:users:100:alice,bob\n"
               "group:sudo:27:alice\n"
               "group:devs:{4}:bob\n");
  }

  void WriteAccounts(const std::string& text) { std::ofstream(root_.path() + "/accounts") << text; }

  CvTempStateRoot root_;
};

}  // namespace sectest
