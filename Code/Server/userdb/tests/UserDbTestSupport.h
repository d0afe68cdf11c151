// The fixture of the user database's tests: a temporary state root whose "accounts" file holds the machine's
// accounts the tests see, COM on the test thread, and the provider's classes registered in process.
#pragma once

#include "CICUserDBConfig.h"
#include "CICUserDatabase.h"
#include "CUserDirectory.h"
#include "CWorkListNameCache.h"
#include "KsCacheExpiry.h"
#include "KsUserDatabaseSetup.h"

#include <userdb/UserDatabaseConfig.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <TestSupport/TestAccountIds.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline const char16_t* kProductKey = u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion";

// The thread acts for a client, as a server thread serving a call does.
class ActingFor {
 public:
  explicit ActingFor(unsigned account) {
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(CvTestAccountId(account), LOGON32_LOGON_NETWORK, &token));
    acting_ = token && ImpersonateLoggedOnUser(token);
    EXPECT_TRUE(acting_);
    if (token) CloseHandle(token);
  }
  ~ActingFor() {
    if (acting_) RevertToSelf();
  }

 private:
  bool acting_ = false;
};

class UserDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test accounts' IDs are chosen among those no account of the machine holds: alice {0}, bob {1}.
    std::ofstream(root_.path() + "/accounts") << CvWithTestAccountIds("user:alice:{0}:{0}:Alice Archer:x\n"
                                                                      "user:bob:{1}:{1}::x\n"
                                                                      "group:alice:{0}:\ngroup:bob:{1}:\n"
                                                                      "group:staff:2000:alice,bob\n");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    Register(CLSID_ICUserDBDirect, &CICUserDatabase::Create);
    Register(CLSID_ICUserDBDirectConfig, &CICUserDBConfig::Create);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    CUserDirectory::Shutdown();
    CWorkListNameCache::Destroy();
    KsForgetUserDatabaseSetup();
    KsForgetCacheTimeout();
    KsSetCacheClock(nullptr);
    CoUninitialize();
  }

  void Register(REFCLSID clsid, CvCreateFunction create) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
  }
  // A value below the product root (subkey begins with "\").
  static void WriteDword(const std::u16string& subkey, const char16_t* name, DWORD value) {
    HKEY key = CreateKey(subkey);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
    RegCloseKey(key);
  }
  static void WriteString(const std::u16string& subkey, const char16_t* name, const std::u16string& value) {
    HKEY key = CreateKey(subkey);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
  }
  static HKEY CreateKey(const std::u16string& subkey) {
    HKEY key = nullptr;
    const std::u16string path = kProductKey + subkey;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    return key;
  }
  // The description of the calling thread's error object.
  static std::u16string ErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::u16string result = text ? text : u"";
    SysFreeString(text);
    return result;
  }

  CvTempStateRoot root_;
  std::vector<DWORD> cookies_;
};
