// Who may change the server's settings: its manager account, the local system and the server's own account;
// any other caller is refused and changes nothing.
#include "KsDataStoreLayout.h"
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "CKSSecurity.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <algorithm>
#include <cstring>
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
      {"hide vaults", [&] { return s->put_HideVaultIfUserHasNoAccess(VARIANT_TRUE); },
       [&] { return HasValue(Server(), u"HideVaultIfUserHasNoAccess"); }},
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

namespace {

std::u16string ProcessSidText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return u"";
  std::vector<BYTE> buffer(1040);
  DWORD needed = 0;
  std::u16string text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    LPWSTR converted = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &converted)) {
      text = reinterpret_cast<const char16_t*>(converted);
      LocalFree(converted);
    }
  }
  CloseHandle(token);
  return text;
}

VariantValue Descriptor(const std::u16string& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, &size));
  VariantValue value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
  void* target = nullptr;
  SafeArrayAccessData(array, &target);
  std::memcpy(target, sd, size);
  SafeArrayUnaccessData(array);
  LocalFree(sd);
  value.Ptr()->vt = VT_ARRAY | VT_UI1;
  value.Ptr()->parray = array;
  return value;
}

}  // namespace

// With the hide switch on, the list of data stores leaves out those whose vault the caller cannot open; with it
// off, everyone sees every data store. The vault's root context lets the server's own account in (and grants
// alice view and edit), not bob.
TEST_F(ServerSettings, HiddenVaultsAreLeftOutOnlyForCallersWithoutAccess) {
  const std::u16string own = ProcessSidText();
  ASSERT_FALSE(own.empty());
  // Only a data store at the current data versions is listed at all.
  ASSERT_EQ(S_OK, store_->PutDataVersion(kLayerComponentId, kLayerDataVersion));
  constexpr LONG kCurrentModelVersion = 180;
  ASSERT_EQ(S_OK, store_->PutDataVersion(kModelComponentId, kCurrentModelVersion));
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, section->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
    BStr contextText;
    ASSERT_EQ(S_OK, context->get_ID(&contextText));
    GUID contextId{};
    ASSERT_EQ(S_OK, section->IdFromString(contextText.Get(), &contextId));
    ComPtr<IKSObject> contextObject;
    ASSERT_EQ(S_OK, section->OpenObject(contextId, &contextObject)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, contextObject->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
    VariantValue descriptor = Descriptor(u"O:SYG:SYD:(A;;GA;;;" + own + u")(A;;0x6000;;;S-1-22-1-1001)");
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(descriptor.Ptr())) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->Commit());
  }
  const auto listed = [&](uid_t uid) {
    VariantValue names;
    EXPECT_EQ(S_OK, As(uid, [&] { return settings_->GetInstalledDataStores(names.Ptr()); }))
        << WideToUtf8(KsTestThreadErrorText());
    std::vector<std::u16string> found;
    if (names.Type() != (VT_ARRAY | VT_VARIANT)) return found;
    SAFEARRAY* array = names.Get().parray;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    for (LONG i = low; i <= high; ++i) {
      VariantValue element;
      SafeArrayGetElement(array, &i, element.Ptr());
      if (element.Type() == VT_BSTR) found.emplace_back(element.Get().bstrVal);
    }
    return found;
  };
  const struct {
    const char* caller;
    uid_t uid;
    bool hide;
    bool sees;
  } cases[] = {
      {"switch off, without access", 1002, false, true}, {"switch off, with access", 1001, false, true},
      {"switch off, the server itself", 0, false, true}, {"switch on, without access", 1002, true, false},
      {"switch on, the server itself", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    ASSERT_EQ(S_OK, settings_->put_HideVaultIfUserHasNoAccess(c.hide ? VARIANT_TRUE : VARIANT_FALSE));
    VARIANT_BOOL read = VARIANT_FALSE;
    ASSERT_EQ(S_OK, settings_->get_HideVaultIfUserHasNoAccess(&read));
    EXPECT_EQ(c.hide, read != VARIANT_FALSE);
    const std::vector<std::u16string> names = listed(c.uid);
    EXPECT_EQ(c.sees, std::find(names.begin(), names.end(), u"Main") != names.end());
  }
}
