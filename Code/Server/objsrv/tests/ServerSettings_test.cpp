// Who may change the server's settings: its manager account, the local system and the server's own account;
// any other caller is refused and changes nothing.
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "CKSSecurity.h"
#include "SectionTestSupport.h"

#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace {

class ServerSettings : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&settings_)));
    // Accounts of the test: alice is made the server manager, bob is not.
    std::ofstream(root_.path() + "/accounts")
        << "user:alice:1001:1001:Alice:x\nuser:bob:1002:1002:Bob:x\ngroup:alice:1001:\ngroup:bob:1002:\n";
    KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", u"TestBox");
    KsForgetSecuritySettings();
    KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML\\KSServerManagerAccount",
                      nullptr, u"alice");
  }
  void TearDown() override {
    settings_.Reset();
    SectionTest::TearDown();
  }

  // The call made as the account of uid (0: no impersonation, the server's own account).
  HRESULT As(uid_t uid, const std::function<HRESULT()>& call) {
    if (uid == 0) return call();
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token));
    EXPECT_TRUE(ImpersonateLoggedOnUser(token));
    CloseHandle(token);
    const HRESULT hr = call();
    RevertToSelf();
    return hr;
  }

  // Back to no settings at all (as the server itself).
  void Forget() {
    const std::u16string root(KsGetProductRoot());
    KsDeleteRegistryTree(root + u"\\Quarrystore");
    KsDeleteRegistryTree(root + u"\\Server");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0,
                                           KEY_ALL_ACCESS, &key));
    for (const char16_t* value : {u"MailServerParameters", u"LastFullTextFilter"}) RegDeleteValueW(key, value);
    RegCloseKey(key);
    ASSERT_EQ(S_OK, settings_->SetAudit(Main(), VARIANT_FALSE, nullptr, nullptr));
    ASSERT_EQ(S_OK, settings_->SetNotificationsConnectionString(Main(), BStr(u"").Get()));
  }

  static bool HasValue(const std::u16string& path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }
  static std::u16string Server() { return std::u16string(KsGetProductRoot()) + u"\\Server"; }
  BSTR Main() { return main_.Get(); }

  ComPtr<IKSServer17> settings_;
  BStr main_{u"Main"};
};

TEST_F(ServerSettings, OnlyTheManagerTheLocalSystemAndTheServerItselfChangeSettings) {
  IKSServer17* s = nullptr;
  struct Operation {
    const char* name;
    std::function<HRESULT()> write;
    std::function<bool()> written;
  };
  const std::u16string root(KsGetProductRoot());
  const std::u16string store = KsDataStoreKeyPath(u"Main");
  const Operation operations[] = {
      {"batch call threshold", [&] { return s->put_BatchCallThreshold(64); },
       [&] { return HasValue(root + u"\\Quarrystore", u"BatchCallThreshold"); }},
      {"task server", [&] { return s->put_TaskServerMachine(BStr(u"TASKS").Get()); },
       [&] { return HasValue(Server(), u"TaskServerMachine"); }},
      {"mail server", [&] { return s->put_MailServerParameters(BStr(u"smtp=m").Get()); },
       [&] { return HasValue(Server(), u"MailServerParameters"); }},
      {"sollux address", [&] { return s->put_SolluxServerAddress(BStr(u"sollux").Get()); },
       [&] { return HasValue(Server(), u"SolluxServerAddress"); }},
      {"enterprise server", [&] { return s->put_EnterpriseServerAddress(BStr(u"HOST=ent").Get()); },
       [&] { return HasValue(Server(), u"EnterpriseServerAddress"); }},
      {"enterprise audit", [&] { return s->put_UseEnterpriseServicesForAudit(VARIANT_TRUE); },
       [&] { return HasValue(Server(), u"UseEnterpriseServicesForAudit"); }},
      {"enterprise users", [&] { return s->put_UseEnterpriseServicesForUserManagement(VARIANT_TRUE); },
       [&] { return HasValue(Server(), u"UseEnterpriseServicesForUserManagement"); }},
      {"user database naming", [&] { return s->put_UserDatabaseNamingOptions(static_cast<LONG>(0x80000000)); },
       [&] { return HasValue(Server() + u"\\UserDatabase", u"NamingOptions"); }},
      {"user database connection", [&] { return s->put_UserDatabaseConnection(1, BStr(u"db=users").Get()); },
       [&] { return HasValue(Server() + u"\\UserDatabase", u"ConnectionString"); }},
      {"audit", [&] { return s->SetAudit(Main(), VARIANT_TRUE, BStr(u"db=audit").Get(), nullptr); },
       [&] {
         VARIANT_BOOL on = VARIANT_FALSE;
         return s->GetAuditEnabled(Main(), &on) == S_OK && on;
       }},
      {"notifications", [&] { return s->SetNotificationsConnectionString(Main(), BStr(u"db=notify").Get()); },
       [&] {
         BStr text;
         return s->GetNotificationsConnectionString(Main(), &text) == S_OK && text.View() == u"db=notify";
       }},
      {"data store mail server", [&] { return s->SetDataStoreMailServerParameters(Main(), BStr(u"smtp=d").Get()); },
       [&] { return HasValue(store, u"MailServerParameters"); }},
      {"last full-text filter", [&] { return s->SetLastFullTextFilter(Main(), 45000.5); },
       [&] { return HasValue(store, u"LastFullTextFilter"); }},
  };
  const struct {
    const char* caller;
    uid_t uid;
    bool allowed;
  } callers[] = {{"another user", 1002, false}, {"the manager", 1001, true}, {"the server itself", 0, true}};
  s = settings_.Get();
  for (const auto& caller : callers) {
    ASSERT_NO_FATAL_FAILURE(Forget());
    for (const Operation& operation : operations) {
      SCOPED_TRACE(testing::Message() << caller.caller << ": " << operation.name);
      EXPECT_EQ(caller.allowed ? S_OK : E_ACCESSDENIED, As(caller.uid, operation.write))
          << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(caller.allowed, operation.written());
    }
  }
}

// The enterprise server's address may carry a password: it is stored protected whatever it holds, read back
// unchanged only by a caller who may change the settings, and removed by null.
TEST_F(ServerSettings, TheEnterpriseAddressIsKeptProtected) {
  const std::u16string address = u"HOST=ent1;PassWord=s3cret;PORT=9";
  ASSERT_EQ(S_OK, settings_->put_EnterpriseServerAddress(BStr(address.c_str()).Get()))
      << WideToUtf8(KsTestThreadErrorText());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, Server().c_str(), 0, KEY_READ, &key));
  std::vector<BYTE> data(4096);
  DWORD type = 0, size = static_cast<DWORD>(data.size());
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"EnterpriseServerAddress", nullptr, &type, data.data(), &size));
  RegCloseKey(key);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  const std::u16string secret = u"s3cret";
  const auto* secretBytes = reinterpret_cast<const BYTE*>(secret.data());
  EXPECT_EQ(data.begin() + size,
            std::search(data.begin(), data.begin() + size, secretBytes, secretBytes + secret.size() * 2));

  BStr read;
  ASSERT_EQ(S_OK, settings_->get_EnterpriseServerAddress(&read)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(address, std::u16string(read.View()));
  EXPECT_EQ(E_ACCESSDENIED, As(1002, [&] { return settings_->get_EnterpriseServerAddress(&read); }));
  EXPECT_FALSE(read.Get());
  ASSERT_EQ(S_OK, As(1001, [&] { return settings_->get_EnterpriseServerAddress(&read); }));
  EXPECT_EQ(address, std::u16string(read.View()));

  ASSERT_EQ(S_OK, settings_->put_EnterpriseServerAddress(nullptr));
  ASSERT_EQ(S_OK, settings_->get_EnterpriseServerAddress(&read));
  EXPECT_EQ(u"", std::u16string(read.View()));
  EXPECT_EQ(E_POINTER, settings_->get_EnterpriseServerAddress(nullptr));
}

}  // namespace
