// Who may change the server's settings: its manager account, the local system and the server's own account;
// any other caller is refused and changes nothing.
#include "AccountsTestSupport.h"
#include "CKSSecurity.h"
#include "CKSUserRole.h"
#include "DescriptorTestSupport.h"
#include "KsDataStoreLayout.h"
#include "KsDataStoreRegistry.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsSolluxAddressConfiguration.h"
#include "KsSecuritySettings.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>

#include <Base/LocalMemory.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <TestSupport/TestComputer.h>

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
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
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

  // The plain list of installed data stores as the account of uid is given it, sorted.
  std::vector<std::u16string> InstalledDataStoresFor(uid_t uid) {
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
    std::sort(found.begin(), found.end());
    return found;
  }

  // The user name a section of Main gives the account of uid; empty when none opens.
  std::u16string SectionUserOf(uid_t uid) {
    ComPtr<IKSSection> section;
    BStr user;
    EXPECT_EQ(S_OK, As(uid, [&] { return OpenSection(section); })) << WideToUtf8(KsTestThreadErrorText());
    if (section) {
      EXPECT_EQ(S_OK, section->get_User(&user));
    }
    return std::u16string(user.View());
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
      {"user database credentials",
       [&] { return s->put_UserDatabaseCredentials(BStr(u"svc").Get(), BStr(u"pw").Get()); },
       [&] { return HasValue(Server() + u"\\UserDatabase", u"Password"); }},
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
  } callers[] = {{"another user", kTestBob, false}, {"the manager", kTestAlice, true}, {"the server itself", 0, true}};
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
  EXPECT_EQ(E_ACCESSDENIED, As(kTestBob, [&] { return settings_->get_EnterpriseServerAddress(&read); }));
  EXPECT_FALSE(read.Get());
  ASSERT_EQ(S_OK, As(kTestAlice, [&] { return settings_->get_EnterpriseServerAddress(&read); }));
  EXPECT_EQ(address, std::u16string(read.View()));

  ASSERT_EQ(S_OK, settings_->put_EnterpriseServerAddress(nullptr));
  ASSERT_EQ(S_OK, settings_->get_EnterpriseServerAddress(&read));
  EXPECT_EQ(u"", std::u16string(read.View()));
  EXPECT_EQ(E_POINTER, settings_->get_EnterpriseServerAddress(nullptr));
}

// The outside user database's password is the same kind of secret: kept protected, never in the clear, read back
// only by those who may change it; a clear value an older version left is still read; null removes each value.
TEST_F(ServerSettings, TheUserDatabasePasswordIsKeptProtected) {
  const std::u16string secret = u"s3cret-db";
  ASSERT_EQ(S_OK, settings_->put_UserDatabaseCredentials(BStr(u"svc").Get(), BStr(secret.c_str()).Get()))
      << WideToUtf8(KsTestThreadErrorText());
  const std::u16string path = Server() + u"\\UserDatabase";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key));
  std::vector<BYTE> data(4096);
  DWORD type = 0, size = static_cast<DWORD>(data.size());
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Password", nullptr, &type, data.data(), &size));
  RegCloseKey(key);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  const auto* secretBytes = reinterpret_cast<const BYTE*>(secret.data());
  EXPECT_EQ(data.begin() + size,
            std::search(data.begin(), data.begin() + size, secretBytes, secretBytes + secret.size() * 2));

  BStr user, password;
  ASSERT_EQ(S_OK, settings_->get_UserDatabaseCredentials(&user, &password)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"svc", std::u16string(user.View()));
  EXPECT_EQ(secret, std::u16string(password.View()));
  EXPECT_EQ(E_ACCESSDENIED, As(kTestBob, [&] { return settings_->get_UserDatabaseCredentials(&user, &password); }));
  EXPECT_FALSE(password.Get());
  ASSERT_EQ(S_OK, As(kTestAlice, [&] { return settings_->get_UserDatabaseCredentials(&user, &password); }));
  EXPECT_EQ(secret, std::u16string(password.View()));

  KsTestWriteString(HKEY_LOCAL_MACHINE, path, u"Password", u"older-clear");
  ASSERT_EQ(S_OK, settings_->get_UserDatabaseCredentials(&user, &password));
  EXPECT_EQ(u"older-clear", std::u16string(password.View()));

  ASSERT_EQ(S_OK, settings_->put_UserDatabaseCredentials(nullptr, nullptr));
  EXPECT_FALSE(HasValue(path, u"UserID"));
  EXPECT_FALSE(HasValue(path, u"Password"));
  ASSERT_EQ(S_OK, settings_->get_UserDatabaseCredentials(&user, &password));
  EXPECT_FALSE(user.Get());
  EXPECT_FALSE(password.Get());
  EXPECT_EQ(E_POINTER, settings_->get_UserDatabaseCredentials(&user, nullptr));
}

// The outside Sollux address configuration of the tests: records the Enterprise Server addresses it is given
// and answers a fixed address, or fails with its own error information.
struct SolluxConfiguration : CvObjectRoot, ITWSolluxAddressConfiguration, ISupportErrorInfo {
  static inline std::vector<std::u16string> asked;
  static inline HRESULT answer = S_OK;

  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {
        CvEntryAs<SolluxConfiguration, ITWSolluxAddressConfiguration>(IID_ITWSolluxAddressConfiguration),
        CvEntry<SolluxConfiguration, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetSolluxServerAddress(BSTR enterprise, BSTR* sollux) override {
    asked.push_back(BStrText(enterprise));
    if (FAILED(answer)) return CvSetErrorInfo(answer, u"Sollux", u"no Sollux server answers");
    *sollux = SysAllocString(u"sollux01:8080");
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  static HRESULT Make(IUnknown*, REFIID iid, void** out) {
    auto* made = new SolluxConfiguration();
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
};

// The Sollux address is what the outside configuration gives for the stored Enterprise Server address, which it
// receives whole; a missing component or a failed lookup is reported with the address shown without its
// password parts; only a caller who may read the Enterprise Server address may ask.
TEST_F(ServerSettings, TheSolluxAddressComesFromTheOutsideConfiguration) {
  const struct Case {
    const char* name;
    const char16_t* enterprise;
    bool registered;
    HRESULT answer;
    uid_t caller;
    HRESULT expected;
    std::u16string message;  // the start of the error's description
  } cases[] = {
      {"found", u"HOST=ent1;password=pw1;PORT=9", true, S_OK, 0, S_OK, u""},
      {"found for the manager", u"HOST=ent1", true, S_OK, kTestAlice, S_OK, u""},
      {"refused to another user", u"HOST=ent1;PASSWORD=pw1", true, S_OK, kTestBob, E_ACCESSDENIED, u""},
      {"no component", u"HOST=ent1;PASSWORD=pw1", false, S_OK, 0, KSOM_E_CANNOTCREATEINSTANCE,
       u"Unable to create class 'TWSolluxAddressConfiguration'. ; "},
      {"lookup failed", u"HOST=ent1;PassWord=pw1;;PORT=9", true, E_FAIL, 0, KSOM_E_CANNOT_GET_SOLLUX_ADDRESS,
       u"Cannot get Sollux server address from the RO Devizuvozu Ruviva 'HOST=ent1;PORT=9'. ; no Sollux server "
       u"answers"},
      {"lookup failed, a password alone", u"PASSWORD=pw1", true, E_FAIL, 0, KSOM_E_CANNOT_GET_SOLLUX_ADDRESS,
       u"Cannot get Sollux server address from the RO Devizuvozu Ruviva ''. ; no Sollux server answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, settings_->put_EnterpriseServerAddress(BStr(c.enterprise).Get()));
    DWORD cookie = 0;
    if (c.registered) {
      IUnknown* factory = nullptr;
      ASSERT_EQ(S_OK,
                CvClassFactory::Make(&SolluxConfiguration::Make, IID_IUnknown, reinterpret_cast<void**>(&factory)));
      ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_TWSolluxAddressConfiguration, factory, CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie));
      factory->Release();
    }
    SolluxConfiguration::asked.clear();
    SolluxConfiguration::answer = c.answer;
    BStr address;
    const HRESULT hr = As(c.caller, [&] { return settings_->GetSolluxAddressConfiguration(&address); });
    const std::u16string description = KsTestThreadErrorText();
    if (cookie) CoRevokeClassObject(cookie);
    EXPECT_EQ(c.expected, hr) << WideToUtf8(description);
    EXPECT_EQ(hr == S_OK ? u"sollux01:8080" : u"", std::u16string(address.View()));
    const bool asked = c.registered && c.expected != E_ACCESSDENIED;
    EXPECT_EQ(asked ? std::vector<std::u16string>{c.enterprise} : std::vector<std::u16string>{},
              SolluxConfiguration::asked);
    if (FAILED(c.expected) && c.expected != E_ACCESSDENIED) {
      EXPECT_EQ(0u, description.find(c.message)) << WideToUtf8(description);
      EXPECT_EQ(std::u16string::npos, description.find(u"pw1")) << WideToUtf8(description);
    }
  }
  EXPECT_EQ(E_POINTER, settings_->GetSolluxAddressConfiguration(nullptr));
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

// The persistent object behind a schema wrapper (a class, role or privilege).
ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> object;
  ComPtr<IKSObject> persistent;
  EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  if (persist) {
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
  }
  if (object) {
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)));
  }
  return persistent;
}

// The vault secured by descriptors: the meta store leaves role-based mode, and the root context's descriptor
// lets the account of ownSid in and grants alice view and edit, bob nothing. Committed.
void SecureRootContextByDescriptor(IKSSection* section, const std::u16string& ownSid) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSMetaStore2> mode;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&mode)));
  ASSERT_EQ(S_OK, mode->put_UseRoleBasedSecurity(VARIANT_FALSE)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> root, context;
  ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, root->GetUniqueChild(kKsSubContextLink, &context)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, context->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
  VariantValue descriptor =
      KsTestDescriptor(u"O:SYG:SYD:(A;;GA;;;" + ownSid + KsTestIds(u")(A;;0x6000;;;S-1-22-1-{0})"));
  ASSERT_EQ(S_OK, security->PutObjectDescriptor(descriptor.Ptr())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
}

// The role-based vault: the meta store is in role-based mode, the root context's class is an enclosure class
// that asks "VAULT_EDIT" for changes, and the root context gives alice (assignment name alice) a role that grants
// it; bob has no role there. Committed.
void SecureRootContextByRoles(IKSSection* section, const std::u16string& alice) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSMetaStore2> mode;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&mode)));
  ASSERT_EQ(S_OK, mode->put_UseRoleBasedSecurity(VARIANT_TRUE)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition,
                                            reinterpret_cast<void**>(&definition)));
  ComPtr<IKSPrivilege> privilege;
  ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"VAULT_EDIT"), BStr(u"VAULT_EDIT"), &privilege))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSUserRole> role;
  ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(u"Keeper").Get(), BStr(u"Keeper").Get(), &role))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> roleObject = PersistentOf(role.Get()), privilegeObject = PersistentOf(privilege.Get());
  ASSERT_TRUE(roleObject && privilegeObject);
  ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privilegeObject.Get(), kKsRoleGrantLink, 0))
      << WideToUtf8(KsTestThreadErrorText());

  ComPtr<IKSObject> root, context;
  ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, root->GetUniqueChild(kKsSubContextLink, &context)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSClass> contextClass;
  ASSERT_EQ(S_OK, context->GetClass(&contextClass)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSRoleBasedSecuredClass> classSecurity;
  ASSERT_EQ(S_OK, contextClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&classSecurity)));
  ASSERT_EQ(S_OK, classSecurity->put_IsEnclosure(VARIANT_TRUE)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> classObject = PersistentOf(contextClass.Get());
  ASSERT_TRUE(classObject);
  ComPtr<IKSExtendedObject> demand;
  ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&demand)));
  ASSERT_EQ(S_OK, demand->SetAttribute(1, 3, BStr(u"_CAN_EDIT").Get(), VariantValue(u"VAULT_EDIT").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  ASSERT_EQ(S_OK, context->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure)));
  ComPtr<IDispatch> roleWrapper, assignment;
  ASSERT_EQ(S_OK, role->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&roleWrapper)));
  ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(alice).Get(), roleWrapper.Get(), &assignment))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
}

}  // namespace

// With the hide switch on, the list of data stores leaves out those whose vault the caller may not use; with it
// off, everyone sees every data store. Either way of securing the vault decides it: by descriptors (the root
// context's lets the server's own account and alice in, not bob) and by roles (alice holds the root context's
// change privilege there, bob does not).
TEST_F(ServerSettings, HiddenVaultsAreLeftOutOnlyForCallersWithoutAccess) {
  const std::u16string own = ProcessSidText();
  ASSERT_FALSE(own.empty());
  // Only a data store at the current data versions is listed at all.
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, kLayerDataVersion));
  constexpr LONG kCurrentModelVersion = 180;
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, kCurrentModelVersion));
  const std::u16string alice = SectionUserOf(kTestAlice);
  ASSERT_FALSE(alice.empty());
  const struct {
    const char* caller;
    uid_t uid;
    bool hide;
    bool sees;
  } cases[] = {
      {"switch off, without access", kTestBob, false, true}, {"switch off, with access", kTestAlice, false, true},
      {"switch off, the server itself", 0, false, true}, {"switch on, without access", kTestBob, true, false},
      {"switch on, the server itself", 0, true, true}, {"switch on, with access", kTestAlice, true, true},
  };
  for (const bool byRoles : {false, true}) {
    SCOPED_TRACE(byRoles ? "a role-based vault" : "a vault secured by descriptors");
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
      if (byRoles) {
        ASSERT_NO_FATAL_FAILURE(SecureRootContextByRoles(section.Get(), alice));
      } else {
        ASSERT_NO_FATAL_FAILURE(SecureRootContextByDescriptor(section.Get(), own));
      }
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.caller);
      ASSERT_EQ(S_OK, settings_->put_HideVaultIfUserHasNoAccess(c.hide ? VARIANT_TRUE : VARIANT_FALSE));
      VARIANT_BOOL read = VARIANT_FALSE;
      ASSERT_EQ(S_OK, settings_->get_HideVaultIfUserHasNoAccess(&read));
      EXPECT_EQ(c.hide, read != VARIANT_FALSE);
      const std::vector<std::u16string> names = InstalledDataStoresFor(c.uid);
      EXPECT_EQ(c.sees, std::find(names.begin(), names.end(), u"Main") != names.end());
    }
  }
}

// The server's fresh data store, whose vault nobody has opened yet, is ready to use: the plain list names it to an
// account that is no manager of the server as it does to the manager and to the server itself.
TEST_F(ServerSettings, AFreshDataStoreIsListedToEveryCaller) {
  for (const uid_t uid : {kTestBob, kTestAlice, uid_t{0}}) {
    SCOPED_TRACE(uid);
    EXPECT_EQ((std::vector<std::u16string>{u"Main"}), InstalledDataStoresFor(uid));
  }
}

// The vault access test may run as another account than the caller's: its password is checked by the system's
// logon when it is given and only the account is kept. A refused account keeps none, so the caller is tested
// again. In a role-based vault where alice holds the change privilege: kept alice lets bob see the vault, kept
// bob hides it from the server itself.
TEST_F(ServerSettings, TheAccessTestAccountIsCheckedAndDecidesWhoSeesHiddenVaults) {
  {
    std::string accounts = KsTestAccountsText();
    for (const auto& [clear, hashed] : {std::pair{":Alice:x\n", ":Alice:" + CvTestPasswordHash("alice pw") + "\n"},
                                        std::pair{":Bob:x\n", ":Bob:" + CvTestPasswordHash("bob pw") + "\n"}}) {
      accounts.replace(accounts.find(clear), std::strlen(clear), hashed);
    }
    std::ofstream(root_.path() + "/accounts") << accounts;
  }
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, kLayerDataVersion));
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 180));
  const std::u16string alice = SectionUserOf(kTestAlice);
  ASSERT_FALSE(alice.empty());
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_NO_FATAL_FAILURE(SecureRootContextByRoles(section.Get(), alice));
  }
  ASSERT_EQ(S_OK, settings_->put_HideVaultIfUserHasNoAccess(VARIANT_TRUE));
  const auto sees = [&](uid_t uid) {
    VariantValue names;
    EXPECT_EQ(S_OK, As(uid, [&] { return settings_->GetInstalledDataStores(names.Ptr()); }))
        << WideToUtf8(KsTestThreadErrorText());
    if (names.Type() != (VT_ARRAY | VT_VARIANT)) return false;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(names.Get().parray, 1, &low);
    SafeArrayGetUBound(names.Get().parray, 1, &high);
    return high >= low;
  };
  const struct {
    const char16_t* account;
    const char16_t* password;
    HRESULT expected;
    uid_t caller;
    bool visible;
  } cases[] = {
      {u"alice", u"alice pw", S_OK, kTestBob, true},
      {u"TestBox\\alice", u"alice pw", S_OK, kTestBob, true},
      {u"alice@TestBox", u"alice pw", S_OK, kTestBob, true},
      {u"bob", u"bob pw", S_OK, 0, false},
      {nullptr, nullptr, S_OK, 0, true},
      {nullptr, nullptr, S_OK, kTestBob, false},
      // Refused: the caller is tested.
      {u"alice", u"bob pw", E_INVALIDARG, kTestBob, false},
      {u"alice", u"", E_INVALIDARG, kTestBob, false},
      {u"alice", nullptr, E_INVALIDARG, kTestBob, false},
      {u"", u"alice pw", E_INVALIDARG, kTestBob, false},
      {nullptr, u"alice pw", E_INVALIDARG, kTestBob, false},
      {u"OtherBox\\alice", u"alice pw", E_INVALIDARG, kTestBob, false},
      {u"nobody", u"alice pw", E_INVALIDARG, kTestBob, false},
      {u"bob", u"alice pw", E_INVALIDARG, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.account ? WideToUtf8(c.account) : "(null)") << " / "
                                    << (c.password ? WideToUtf8(c.password) : "(null)"));
    // A kept account first, so that a refusal is seen to drop it.
    ASSERT_EQ(S_OK, settings_->SetAccessTestAccount(BStr(u"alice").Get(), BStr(u"alice pw").Get()));
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.expected, settings_->SetAccessTestAccount(c.account ? BStr(c.account).Get() : nullptr,
                                                          c.password ? BStr(c.password).Get() : nullptr));
    if (FAILED(c.expected)) {
      EXPECT_EQ(u"<none>", KsTestThreadErrorText());
    }
    EXPECT_EQ(c.visible, sees(c.caller));
  }
}
