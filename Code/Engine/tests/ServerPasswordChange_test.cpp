// SQL_ChangePassword: the engine account's password changes on the server, or nothing changes.
#include "PgTestSupport.h"
#include "ServerAccount.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

extern "C" HRESULT SQL_ChangePassword(const char16_t* containerKey, const char16_t* server,
                                      const char16_t* oldPassword, const char16_t* newPassword, BSTR* errorText);

namespace {

class ServerPasswordChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    account = PgTestAccount::Make("old-Secret-1");
    server = Utf8ToWide(CvPgServer::Shared().SocketFolder());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, container.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string name = Utf8ToWide(account.name);
    RegSetValueExW(key, (u"MSSQL_" + server + u"_AccountName").c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(name.c_str()), static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
  }

  HRESULT Change(const std::u16string& oldPassword, const std::u16string& newPassword, std::string* error) {
    BSTR text = nullptr;
    const HRESULT hr = SQL_ChangePassword(container.c_str(), server.c_str(), oldPassword.c_str(),
                                          newPassword.c_str(), &text);
    *error = text ? WideToUtf8(text) : "";
    SysFreeString(text);
    return hr;
  }

  bool LogsOnWith(const std::string& password) {
    PgAccount a = account.Account();
    a.password = password;
    std::unique_ptr<PgConnection> connection;
    return PgConnection::Open(a, &connection) == S_OK;
  }

  CvTempStateRoot root;
  const std::u16string container = u"SOFTWARE\\Test\\Installed DataStores";
  std::u16string server;
  PgTestAccount account;
};

TEST_F(ServerPasswordChangeTest, NewPasswordReplacesTheOldOnTheServer) {
  // Quotes and a statement end in the new password must stay text.
  const std::string newPassword = "n3w'; ALTER ROLE cvtest NOLOGIN; --";
  std::string error;
  ASSERT_EQ(Change(u"old-Secret-1", Utf8ToWide(newPassword), &error), S_OK) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(LogsOnWith(newPassword));
  EXPECT_FALSE(LogsOnWith("old-Secret-1"));
  EXPECT_TRUE(CvPgServer::Shared().RunSql("SELECT 1"));  // the superuser still logs on
}

TEST_F(ServerPasswordChangeTest, RefusedChangesLeaveThePasswordAndNeverShowOne) {
  struct Case {
    const char* what;
    std::u16string oldPassword;
    std::u16string newPassword;
    HRESULT expected;
  } cases[] = {
      {"wrong old password", u"wrong-Old-9", u"never-New-1", KSCI_E_ENGINE_NOT_AVAILABLE},
      {"empty new password", u"old-Secret-1", u"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Change(c.oldPassword, c.newPassword, &error), c.expected);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("Old-9"), std::string::npos) << error;
    EXPECT_EQ(error.find("Secret"), std::string::npos) << error;
    EXPECT_EQ(error.find("New-1"), std::string::npos) << error;
    EXPECT_TRUE(LogsOnWith("old-Secret-1"));
  }
  BSTR text = nullptr;
  EXPECT_EQ(SQL_ChangePassword(container.c_str(), nullptr, u"a", u"b", &text), E_INVALIDARG);
  SysFreeString(text);
}

}  // namespace
