// A CORVANA_ROOT that is set but empty reaches no state at all: each call that needs the root fails with
// ERROR_BAD_ENVIRONMENT instead of falling back to the machine's root.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <Security/DataProtection.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

TEST(EmptyStateRoot, CallsThatNeedTheRootFail) {
  CvTempStateRoot restored;  // puts the variable back afterwards
  setenv("CORVANA_ROOT", "", 1);
  struct Case {
    const char* name;
    std::function<DWORD()> call;
  } cases[] = {
      {"registry",
       [] {
         HKEY key = nullptr;
         return static_cast<DWORD>(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, &key, nullptr));
       }},
      {"data protection",
       [] {
         std::string clear = "x";
         DATA_BLOB in{1, reinterpret_cast<BYTE*>(clear.data())}, out{};
         return CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out)
                    ? ERROR_SUCCESS
                    : GetLastError();
       }},
      {"accounts",
       [] {
         WCHAR name[64];
         DWORD size = 64;
         return GetUserNameW(name, &size) ? ERROR_SUCCESS : GetLastError();
       }},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ERROR_BAD_ENVIRONMENT, c.call());
  }
  testing::internal::GetCapturedStderr();
}
