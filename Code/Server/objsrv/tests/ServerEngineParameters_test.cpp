// The engine-wide parameters of the database server back ends (the server kind and the Oracle kind) over the
// registry of a temporary state root: account names per server with each kind's default, the faces each object
// answers, the arguments refused, the password changed on the tests' private PostgreSQL server and stored in the
// engine's protected form (never a password in an error text), and the switch to the system's authentication with
// an account of the state root's account file.
#include "AccountsTestSupport.h"
#include "CKSMSSQLEngineParameters.h"
#include "CKSOracleEngineParameters.h"
#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "KsProgramFolderLibrary.h"
#include "ObjsrvTestSupport.h"
#include "SqlDataStoreTestSupport.h"

#include <objsrv/KsomErrors.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// An account of the state root's account file whose password is "open sesame".
const std::string kCarol = KsTestIds(
    "user:carol:{2}:{2}:Carol:pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
    "04c33ed9d0a11c9d3c8ef673234d5cbbe461513009a831e060915fc779fbb79b\n"
    "user:bob:{1}:{1}:Bob:x\ngroup:carol:{2}:\ngroup:bob:{1}:\n");

class ServerEngineParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << kCarol;
    KsTestAttach();
    KsReadProductRoot();
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsInstalledDataStoresPath().c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    sql_.Attach(new CKSMSSQLEngineParameters(u"qs5sql.dll"));
    oracle_.Attach(new CKSOracleEngineParameters(u"qs5ora.dll"));
  }
  void TearDown() override { RevertToSelf(); }

  // The container's value: its type (REG_NONE when missing) and bytes.
  static DWORD Value(const std::u16string& name, std::vector<uint8_t>* bytes = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsInstalledDataStoresPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return REG_NONE;
    }
    std::vector<uint8_t> data(2048);
    DWORD type = REG_NONE, size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) type = REG_NONE;
    RegCloseKey(key);
    data.resize(type == REG_NONE ? 0 : size);
    if (bytes) *bytes = data;
    return type;
  }

  // The password of a stored form, read back by the engine's export.
  static std::u16string Deciphered(int32_t kind, const std::vector<uint8_t>& stored) {
    KsProgramFolderLibrary engine(u"qs5sql.dll");
    const auto decipher = engine.Find<EngineServerPasswordDecipherFn>("EngineServerPasswordDecipher");
    EXPECT_NE(nullptr, decipher);
    if (!decipher) return u"<no engine>";
    char16_t text[512] = {};
    uint32_t chars = 512;
    if (FAILED(decipher(kind, stored.data(), static_cast<uint32_t>(stored.size()), text, &chars))) {
      return u"<refused>";
    }
    return text;
  }

  static std::u16string Text(const BStr& text) { return text.Get() ? std::u16string(text.View()) : u"<null>"; }

  CvTempStateRoot root_;
  ComPtr<CKSMSSQLEngineParameters> sql_;
  ComPtr<CKSOracleEngineParameters> oracle_;
};

// Both kinds through one signature: the account getters and setters of the object's face.
struct AccountFace {
  const char* kind;
  const char16_t* prefix;
  const char16_t* fallback;
  std::function<HRESULT(BSTR, BSTR*)> get;
  std::function<HRESULT(BSTR, BSTR)> put;
};

TEST_F(ServerEngineParameters, AccountNamesAreKeptPerServerWithEachKindsDefault) {
  // A new computer has no data store yet: the account of a server is set before the first store on it.
  ASSERT_EQ(S_OK, KsDeleteRegistryTree(KsInstalledDataStoresPath()));
  ASSERT_EQ(S_OK, sql_->put_AccountName(BStr(u"db0").Get(), BStr(u"first").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  const AccountFace faces[] = {
      {"server kind", u"MSSQL_", u"sa", [this](BSTR s, BSTR* a) { return sql_->get_AccountName(s, a); },
       [this](BSTR s, BSTR a) { return sql_->put_AccountName(s, a); }},
      {"Oracle kind", u"ORA_", u"CORVANA", [this](BSTR s, BSTR* a) { return oracle_->get_AccountName(s, a); },
       [this](BSTR s, BSTR a) { return oracle_->put_AccountName(s, a); }},
  };
  for (const AccountFace& face : faces) {
    SCOPED_TRACE(face.kind);
    BStr account;
    ASSERT_EQ(S_OK, face.get(BStr(u"db1").Get(), &account)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(face.fallback, Text(account));
    ASSERT_EQ(S_OK, face.put(BStr(u"db1").Get(), BStr(u"vault").Get())) << WideToUtf8(KsTestThreadErrorText());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(static_cast<DWORD>(REG_SZ), Value(std::u16string(face.prefix) + u"db1_AccountName", &bytes));
    EXPECT_EQ(u"vault", std::u16string(reinterpret_cast<const char16_t*>(bytes.data())));
    BStr again, other;
    ASSERT_EQ(S_OK, face.get(BStr(u"db1").Get(), &again));
    EXPECT_EQ(u"vault", Text(again));
    ASSERT_EQ(S_OK, face.get(BStr(u"db2").Get(), &other));
    EXPECT_EQ(face.fallback, Text(other));

    // A value name holds at most 255 characters; an account at most 260.
    const std::u16string fits(255 - std::u16string(face.prefix).size() - 12, u's');
    EXPECT_EQ(S_OK, face.put(BStr(fits).Get(), BStr(u"x").Get()));
    EXPECT_EQ(E_INVALIDARG, face.put(BStr(fits + u"s").Get(), BStr(u"x").Get()));
    BStr tooLong;
    EXPECT_EQ(E_INVALIDARG, face.get(BStr(fits + u"s").Get(), &tooLong));
    EXPECT_EQ(E_INVALIDARG, face.put(BStr(u"db1").Get(), BStr(std::u16string(261, u'a')).Get()));
    EXPECT_EQ(E_INVALIDARG, face.put(BStr(u"db1").Get(), nullptr));
    EXPECT_EQ(E_INVALIDARG, face.get(BStr(u"db1").Get(), nullptr));
  }
  BStr account;
  EXPECT_EQ(E_INVALIDARG, oracle_->get_AccountName(nullptr, &account));
  EXPECT_EQ(E_INVALIDARG, oracle_->put_AccountName(nullptr, BStr(u"x").Get()));
}

TEST_F(ServerEngineParameters, EachObjectAnswersItsOwnFacesAndNeverTheGenericOnes) {
  const IID* const generic[] = {&IID_IKSGenericParameters, &IID_IKSGenericParameters2, &IID_IKSGenericParameters3,
                                &IID_IKSGenericParameters4};
  const struct Case {
    const char* kind;
    IUnknown* object;
    std::vector<const IID*> faces;
    const char16_t* engineName;
  } cases[] = {
      {"server kind", static_cast<IKSMSSQLEngineParameters2*>(sql_.Get()),
       {&IID_IUnknown, &IID_IKSMSSQLEngineParameters, &IID_IKSMSSQLEngineParameters2}, u"qs5sql.dll"},
      {"Oracle kind", static_cast<IKSOracleEngineParameters*>(oracle_.Get()),
       {&IID_IUnknown, &IID_IKSOracleEngineParameters}, u"qs5ora.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    void* first = nullptr;
    for (const IID* iid : c.faces) {
      ComPtr<IUnknown> face;
      ASSERT_EQ(S_OK, c.object->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
      if (!first) first = face.Get();
      EXPECT_EQ(first, face.Get());
    }
    for (const IID* iid : generic) {
      ComPtr<IUnknown> face;
      EXPECT_EQ(E_NOINTERFACE, c.object->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
    }
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, c.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  }
  BStr engine;
  ASSERT_EQ(S_OK, sql_->get_EngineName(&engine));
  EXPECT_EQ(u"qs5sql.dll", Text(engine));
}

TEST_F(ServerEngineParameters, PasswordChangesRefusedBeforeTheServerStoreNothing) {
  const BStr server(u"db1");
  const struct Case {
    const char* what;
    std::function<HRESULT()> change;
    HRESULT expected;
    const char16_t* value;
  } cases[] = {
      {"server kind, no old password", [&] { return sql_->ChangePassword(server.Get(), nullptr, BStr(u"n").Get()); },
       E_INVALIDARG, u"MSSQL_db1_Password"},
      {"server kind, no new password", [&] { return sql_->ChangePassword(server.Get(), BStr(u"o").Get(), nullptr); },
       E_INVALIDARG, u"MSSQL_db1_Password"},
      {"Oracle kind, no server",
       [&] { return oracle_->ChangePassword(nullptr, BStr(u"o").Get(), BStr(u"n").Get()); }, E_INVALIDARG,
       u"ORA__Password"},
      {"Oracle kind, no old password",
       [&] { return oracle_->ChangePassword(server.Get(), nullptr, BStr(u"n").Get()); }, E_INVALIDARG,
       u"ORA_db1_Password"},
      // No Oracle back end exists here: its libraries are never found.
      {"Oracle kind, no back end",
       [&] { return oracle_->ChangePassword(server.Get(), BStr(u"o").Get(), BStr(u"n").Get()); },
       KSOM_E_ENGINENOTAVAILABLE, u"ORA_db1_Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.change());
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), Value(c.value));
  }
}

// The password changes on the server first, then lands in the registry in the engine's form: protected with the
// machine's data protection, no clear text in the value.
class ServerEnginePasswords : public ServerEngineParameters {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServerEngineParameters::SetUp());
    server_ = BStr(KsTestPgServerName().c_str());
    account_ = KsTestPgMakeAccount("first");
    ASSERT_EQ(S_OK, sql_->put_AccountName(server_.Get(), BStr(Utf8ToWide(account_).c_str()).Get()));
  }
  std::vector<uint8_t> Stored() {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), Value(u"MSSQL_" + KsTestPgServerName() + u"_Password", &bytes));
    return bytes;
  }

  BStr server_;
  std::string account_;
};

TEST_F(ServerEnginePasswords, AChangedPasswordIsStoredInTheEnginesFormAndLogsOnNext) {
  const struct Case {
    const char16_t* from;
    const char16_t* to;
  } cases[] = {{u"first", u"abc"}, {u"abc", u"abcd"}, {u"abcd", u"a quote ' and more"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.to));
    ASSERT_EQ(S_OK, sql_->ChangePassword(server_.Get(), BStr(c.from).Get(), BStr(c.to).Get()))
        << WideToUtf8(KsTestThreadErrorText());
    const std::vector<uint8_t> stored = Stored();
    EXPECT_EQ(c.to, Deciphered(kEngineServerKindSql, stored));
    const std::u16string to(c.to);
    std::string wide, narrow = WideToUtf8(to);
    for (char16_t ch : to) wide += {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
    for (const std::string& clear : {wide, narrow}) {
      EXPECT_EQ(stored.end(), std::search(stored.begin(), stored.end(), clear.begin(), clear.end()));
    }
  }
}

// A value an older version left in its enciphered form (here without the setting that reads that form) does not
// stop a change of the password, and the change stores the protected form in its place.
TEST_F(ServerEnginePasswords, AChangeReplacesAValueInTheOldForm) {
  const std::vector<uint8_t> old = {0xd9, 0x55, 0x24, 0xdf, 0x29, 0xeb, 0xa1, 0x2e,
                                    0x0b, 0x99, 0x9d, 0x81, 0xdf, 0x36, 0x95, 0x42};
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsInstalledDataStoresPath().c_str(), 0, KEY_SET_VALUE,
                                         &key));
  const std::u16string name = u"MSSQL_" + KsTestPgServerName() + u"_Password";
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_BINARY, old.data(), 16));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, sql_->ChangePassword(server_.Get(), BStr(u"first").Get(), BStr(u"moved-on").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  const std::vector<uint8_t> stored = Stored();
  EXPECT_EQ(1u, stored.size() % 2);
  EXPECT_EQ(u"moved-on", Deciphered(kEngineServerKindSql, stored));
}

TEST_F(ServerEnginePasswords, AFailedChangeKeepsBothPasswordsAndNeverShowsThem) {
  ASSERT_EQ(S_OK, sql_->ChangePassword(server_.Get(), BStr(u"first").Get(), BStr(u"kept-pw").Get()));
  // The server refuses the stale old password.
  EXPECT_EQ(E_INVALIDARG, sql_->ChangePassword(server_.Get(), BStr(u"first").Get(), BStr(u"never-pw").Get()));
  const std::u16string text = KsTestThreadErrorText();
  EXPECT_EQ(0u, text.find(u"Invalid arguments. ; ")) << WideToUtf8(text);
  EXPECT_GT(text.size(), std::u16string(u"Invalid arguments. ; ").size());
  for (const char16_t* secret : {u"first", u"never-pw", u"kept-pw"}) {
    EXPECT_EQ(std::u16string::npos, text.find(secret)) << WideToUtf8(text);
  }
  EXPECT_EQ(u"kept-pw", Deciphered(kEngineServerKindSql, Stored()));

  // Without the engine library that makes the stored form, nothing changes, on the server either.
  ComPtr<CKSMSSQLEngineParameters> withoutEngine;
  withoutEngine.Attach(new CKSMSSQLEngineParameters(u"missing-engine.dll"));
  EXPECT_EQ(KSOM_E_ENGINENOTAVAILABLE,
            withoutEngine->ChangePassword(server_.Get(), BStr(u"kept-pw").Get(), BStr(u"lost-pw").Get()));
  EXPECT_EQ(u"kept-pw", Deciphered(kEngineServerKindSql, Stored()));
  EXPECT_EQ(S_OK, sql_->ChangePassword(server_.Get(), BStr(u"kept-pw").Get(), BStr(u"next-pw").Get()))
      << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(ServerEngineParameters, AWrongSystemAccountPasswordSwitchesNothing) {
  const BStr server(u"db1");
  EXPECT_EQ(E_POINTER, sql_->SetWindowsAccount(server.Get(), nullptr, BStr(u"pw").Get()));
  EXPECT_EQ(E_INVALIDARG, sql_->SetWindowsAccount(server.Get(), BStr(u"").Get(), BStr(u"pw").Get()));
  EXPECT_EQ(E_INVALIDARG, sql_->SetWindowsAccount(server.Get(), BStr(u".\\carol").Get(), BStr(u"guessed").Get()));
  const std::u16string text = KsTestThreadErrorText();
  EXPECT_EQ(0u, text.find(u"Invalid arguments. ; ")) << WideToUtf8(text);
  EXPECT_EQ(std::u16string::npos, text.find(u"guessed")) << WideToUtf8(text);
  for (const char16_t* value : {u"MSSQL_db1_WindowsAuthenticationMode", u"MSSQL_db1_AccountName",
                                u"MSSQL_db1_Password"}) {
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), Value(value)) << WideToUtf8(value);
  }
  VARIANT_BOOL on = VARIANT_TRUE;
  ASSERT_EQ(S_OK, sql_->get_WindowsAuthenticationMode(server.Get(), &on));
  EXPECT_EQ(VARIANT_FALSE, on);
  BStr account;
  EXPECT_EQ(E_UNEXPECTED, sql_->get_WindowsAccount(server.Get(), &account));
  EXPECT_EQ(E_POINTER, sql_->get_WindowsAuthenticationMode(server.Get(), nullptr));
}

// The switch is tested while the thread acts for a client (bob), as a server thread does: it keeps acting for him.
TEST_F(ServerEngineParameters, ASystemAccountSwitchesTheServerForGood) {
  const BStr server(u"db1");
  HANDLE bob = nullptr;
  ASSERT_TRUE(CvCreateTokenForUid(kTestBob, LOGON32_LOGON_NETWORK, &bob));
  ASSERT_TRUE(ImpersonateLoggedOnUser(bob));
  CloseHandle(bob);
  ASSERT_EQ(S_OK, sql_->SetWindowsAccount(server.Get(), BStr(u".\\carol").Get(), BStr(u"open sesame").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  OLECHAR name[256] = {};
  ULONG size = 256;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, name, &size));
  EXPECT_NE(std::u16string::npos, std::u16string(name).find(u"bob")) << WideToUtf8(name);
  RevertToSelf();

  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(S_OK, sql_->get_WindowsAuthenticationMode(server.Get(), &on));
  EXPECT_EQ(VARIANT_TRUE, on);
  BStr account;
  ASSERT_EQ(S_OK, sql_->get_WindowsAccount(server.Get(), &account));
  EXPECT_EQ(u".\\carol", Text(account));
  std::vector<uint8_t> stored;
  ASSERT_EQ(static_cast<DWORD>(REG_BINARY), Value(u"MSSQL_db1_Password", &stored));
  EXPECT_EQ(u"open sesame", Deciphered(kEngineServerKindSql, stored));
  // There is no way back: the account and the password are not the engine's to change any more.
  EXPECT_EQ(E_UNEXPECTED, sql_->put_AccountName(server.Get(), BStr(u"sa").Get()));
  EXPECT_EQ(E_UNEXPECTED, sql_->ChangePassword(server.Get(), BStr(u"open sesame").Get(), BStr(u"x").Get()));
  // Another server is not switched.
  ASSERT_EQ(S_OK, sql_->get_WindowsAuthenticationMode(BStr(u"db2").Get(), &on));
  EXPECT_EQ(VARIANT_FALSE, on);
}

TEST_F(ServerEngineParameters, SystemAccountsAreNamedInEachFormAndKeptAsGiven) {
  const struct Case {
    const char16_t* server;
    const char16_t* account;
    HRESULT expected;
  } cases[] = {
      {u"db3", u"carol@.", S_OK},
      {u"db4", u"carol", S_OK},
      {u"db5", u"elsewhere\\carol", E_INVALIDARG},  // not a domain of this computer
      {u"db6", u"carol@elsewhere", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.account));
    const BStr server(c.server);
    EXPECT_EQ(c.expected, sql_->SetWindowsAccount(server.Get(), BStr(c.account).Get(), BStr(u"open sesame").Get()));
    BStr account;
    EXPECT_EQ(c.expected == S_OK ? S_OK : E_UNEXPECTED, sql_->get_WindowsAccount(server.Get(), &account));
    if (c.expected == S_OK) {
      EXPECT_EQ(c.account, Text(account));
    }
  }
}

}  // namespace
