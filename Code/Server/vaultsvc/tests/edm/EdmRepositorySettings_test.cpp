// The vault settings a repository reads and writes on the vault's root object: every account that opened the vault
// reads them; only an account holding the vault's administration right (the right to change the root object's
// security descriptor) writes them. alice administers the vault here, bob may only view and edit.
#include "repository/CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include "KsProductRoot.h"

#include <Base/WideString.h>
#include <Com/ClassFactory.h>
#include <Com/ObjectRoot.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsTransactionServices.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// How many outside services were made; what the last set-up was told, and what the next one answers.
int g_servicesMade = 0;
std::u16string g_setUpServer, g_setUpPath;
HRESULT g_setUpAnswer = S_OK;

// One class for the three outside services, registered in this process as their local server: it answers the
// faces the object layer knows of them and the subscriptions manager's set-up.
class TestService final : public CvObjectRoot,
                          public IDispatch,
                          public IKSAuditTrailTransactionEnd,
                          public IKSNotificationsTransactionEnd,
                          public IKSSubscriptionsManagerSetup {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<TestService, IDispatch>(),
                                             CvEntry<TestService, IKSAuditTrailTransactionEnd>(),
                                             CvEntry<TestService, IKSNotificationsTransactionEnd>(),
                                             CvEntry<TestService, IKSSubscriptionsManagerSetup>(), CvEndEntry()};
    return table;
  }
  HRESULT Initialize(BSTR server, BSTR path) override {
    g_setUpServer = server ? server : u"";
    g_setUpPath = path ? path : u"";
    return g_setUpAnswer;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    ++g_servicesMade;
    return CvCreator<TestService>::CreateInstance(outer, iid, ppv);
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Slot3() override { return S_OK; }
  HRESULT Slot4() override { return S_OK; }
  HRESULT TransactionCommitted() override { return S_OK; }
  HRESULT TransactionAbandoned() override { return S_OK; }
};

constexpr CLSID kEnterpriseAuditTrailClass = {0x26F41D34, 0x3891, 0x44CA,
                                              {0x86, 0x90, 0xD7, 0x85, 0x49, 0x0B, 0xB1, 0x8D}};
constexpr CLSID kAuditTrailClass = {0x0387B20C, 0xF18E, 0x4503, {0xA1, 0xA6, 0x96, 0x17, 0xEC, 0xDA, 0x0C, 0x24}};
constexpr CLSID kNotificationsManagerClass = {0xEC5D2066, 0x5675, 0x4043,
                                              {0xAF, 0x80, 0x56, 0xD6, 0x76, 0xFF, 0x52, 0xF4}};
constexpr CLSID kSubscriptionsManagerClass = {0x97BCE552, 0x0151, 0x4C86,
                                              {0xB7, 0xB9, 0x14, 0x2A, 0xCF, 0x3D, 0xFA, 0x04}};

class EdmRepositorySettingsTest : public EdmAccountsTest<EdmModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(SecureRoot(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
  }
  // A repository bound to a section that uid opened (its own identity kept by the section).
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) { EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())); }
    return repository;
  }
  // The data store's first open as a vault, as a client's first open checks it: the repository configures a new
  // vault and stamps it with this server's schema version.
  void OpenAsVault(const char16_t* name) {
    ComPtr<IKSDataStore> store;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(name).Get(), &store)) << Text();
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    LONG version = 0;
    ASSERT_EQ(S_OK, repository->CheckDataVersion(store.Get(), &version)) << Text();
    ASSERT_EQ(kVaultSchemaVersion, version);
  }
};

TEST_F(EdmRepositorySettingsTest, TheAdministratorWritesSettingsEveryoneReadsThemAndOthersAreRefused) {
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    VARIANT_BOOL on = VARIANT_TRUE;
    BStr text;
    // Never written: FALSE and "".
    ASSERT_EQ(S_OK, alice->get_CheckCredentials(&on)) << Text();
    EXPECT_EQ(VARIANT_FALSE, on);
    ASSERT_EQ(S_OK, alice->get_WebAccessLocationName(&text)) << Text();
    EXPECT_EQ(u"", std::u16string(text.View()));
    // Any non-zero value is stored as VARIANT_TRUE.
    ASSERT_EQ(S_OK, alice->put_APWFEnabled(1)) << Text();
    ASSERT_EQ(S_OK, alice->get_APWFEnabled(&on));
    EXPECT_EQ(VARIANT_TRUE, on);
    ASSERT_EQ(S_OK, alice->put_CheckCredentials(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, alice->put_WebAccessLocationName(BStr(u"Hall B").Get())) << Text();
    ASSERT_EQ(S_OK, alice->get_RequireChangeThroughSubWP(&on)) << Text();
    EXPECT_EQ(VARIANT_FALSE, on);
    ASSERT_EQ(S_OK, alice->put_RequireChangeThroughSubWP(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  VARIANT_BOOL on = VARIANT_FALSE;
  BStr text;
  ASSERT_EQ(S_OK, bob->get_CheckCredentials(&on)) << Text();
  EXPECT_EQ(VARIANT_TRUE, on);
  ASSERT_EQ(S_OK, bob->get_WebAccessLocationName(&text)) << Text();
  EXPECT_EQ(u"Hall B", std::u16string(text.View()));
  ASSERT_EQ(S_OK, bob->get_RequireChangeThroughSubWP(&on)) << Text();
  EXPECT_EQ(VARIANT_TRUE, on);
  // A refresh lets the section read the vault anew: what was committed is still read.
  ASSERT_EQ(S_OK, bob->Refresh()) << Text();
  on = VARIANT_FALSE;
  ASSERT_EQ(S_OK, bob->get_CheckCredentials(&on)) << Text();
  EXPECT_EQ(VARIANT_TRUE, on);
  const struct Case {
    const char* name;
    std::function<HRESULT()> write;
  } writes[] = {
      {"CheckCredentials", [&] { return bob->put_CheckCredentials(VARIANT_FALSE); }},
      {"UseESignOnTransitions", [&] { return bob->put_UseESignOnTransitions(VARIANT_FALSE); }},
      {"DisableWorkAreas", [&] { return bob->put_DisableWorkAreas(VARIANT_TRUE); }},
      {"RequireChangeThroughSubWP", [&] { return bob->put_RequireChangeThroughSubWP(VARIANT_FALSE); }},
      {"WebAccessLocationName", [&] { return bob->put_WebAccessLocationName(BStr(u"Elsewhere").Get()); }},
      {"SolluxAddressForPublisher", [&] { return bob->put_SolluxAddressForPublisher(BStr(u"x").Get()); }},
  };
  for (const Case& c : writes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(E_ACCESSDENIED, c.write());
  }
  ASSERT_EQ(S_OK, bob->get_CheckCredentials(&on));
  EXPECT_EQ(VARIANT_TRUE, on);
}

// The vault's display name: free among the vaults of the server's data stores (those named "_..." aside), changed
// by the administrator only, and a change of case alone is no rename.
TEST_F(EdmRepositorySettingsTest, RenamingTheVaultNeedsTheAdministratorAndAFreeName) {
  // Vaults of this server's schema: the server lists them among its data stores.
  ASSERT_NO_FATAL_FAILURE(OpenAsVault(u"Main"));
  for (const char16_t* store : {u"Other", u"_Hidden"}) {
    ASSERT_EQ(S_OK, CreateDataStore(store)) << Text();
    ASSERT_NO_FATAL_FAILURE(OpenAsVault(store));
    ComPtr<IKSDataStore> other;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(store).Get(), &other)) << Text();
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, other.Get())) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->PutDisplayName(BStr(store[0] == u'_' ? u"Hidden" : u"Archive").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
    EXPECT_EQ(E_ACCESSDENIED, bob->put_DisplayName(BStr(u"Plans").Get()));
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS, alice->put_DisplayName(BStr(u"archive").Get()));
  const std::u16string clash = EdmDescription(alice->Error());
  EXPECT_NE(std::u16string::npos, clash.find(u"Other")) << WideToUtf8(clash);
  // The failed rename discarded the section's changes: a new section renames.
  section.Reset();
  alice.Reset();
  alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(S_OK, alice->put_DisplayName(BStr(u"Hidden").Get())) << Text();
  EXPECT_EQ(S_OK, alice->put_DisplayName(BStr(u"hidden").Get())) << Text();
  BStr name;
  ASSERT_EQ(S_OK, alice->get_DisplayName(&name));
  EXPECT_EQ(u"Hidden", std::u16string(name.View()));
}

// Each open gives the user's own context the user's current full name (written in a privileged section of its own).
TEST_F(EdmRepositorySettingsTest, OpeningInTheUsersContextBringsItsDisplayNameToTheFullName) {
  const auto openAsAlice = [&](long userMode, ComPtr<IKSSection>& section) {
    return KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, userMode, nullptr, 2, nullptr, &section);
    });
  };
  BStr fullName, idText;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<IKSContext> own;
    ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
    ASSERT_EQ(S_OK, own->get_ID(&idText));
    ComPtr<IKSSecurityContext3> security;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSecurityContext3, reinterpret_cast<void**>(&security)));
    BStr account;
    ASSERT_EQ(S_OK, own->get_Name(&account));
    ASSERT_EQ(S_OK, security->GetFullUserName(account.Get(), &fullName)) << Text();
    ASSERT_NE(u"Somebody Else", std::u16string(fullName.View()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // The directory's name changed since: the stored display name is another.
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    GUID id{};
    ASSERT_EQ(S_OK, section->IdFromString(idText.Get(), &id));
    ComPtr<IKSObject> context;
    ASSERT_EQ(S_OK, section->OpenObject(id, &context)) << Text();
    ASSERT_EQ(S_OK, context->PutDisplayName(BStr(u"Somebody Else").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const auto shownName = [&] {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<IKSContext> own;
    EXPECT_EQ(S_OK, section->get_Context(&own));
    BStr name;
    if (own) { EXPECT_EQ(S_OK, own->get_DisplayName(&name)); }
    return std::u16string(name.View());
  };
  ASSERT_EQ(u"Somebody Else", shownName());
  // At the vault's level nothing is read or written.
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> repository = RepositoryOf(kTestAlice, section);
    EXPECT_EQ(S_OK, repository->RefreshCurrentUserName()) << Text();
  }
  EXPECT_EQ(u"Somebody Else", shownName());
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository->InitializeSection(section.Get()));
    EXPECT_EQ(S_OK, repository->RefreshCurrentUserName()) << Text();
  }
  EXPECT_EQ(std::u16string(fullName.View()), shownName());
}

// A purge removes a document for good: only the administrator may, and only documents are purged.
TEST_F(EdmRepositorySettingsTest, OnlyTheAdministratorPurgesAndOnlyDocuments) {
  BStr folderId, documentId;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    GUID folderClass{}, documentClass{};
    ASSERT_EQ(S_OK, PersistentOf(folderClass_.Get())->GetID(&folderClass));
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->GetID(&documentClass));
    ComPtr<IKSObject> folder, document;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(folderClass, 0, &folder)) << Text();
    ASSERT_EQ(S_OK, extended->CreateObjectEx(documentClass, 0, &document)) << Text();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder->GetIDText(&folderId));
    ASSERT_EQ(S_OK, document->GetIDText(&documentId));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
    EXPECT_EQ(E_ACCESSDENIED, bob->PurgeDocumentWithID(documentId.Get()));
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(KSEDM_E_NOTADOCUMENTID, alice->PurgeDocumentWithID(folderId.Get()));
  EXPECT_EQ(E_INVALIDARG, alice->PurgeDocumentWithID(nullptr));
  ASSERT_EQ(S_OK, alice->PurgeDocumentWithID(documentId.Get())) << Text();
  GUID id{};
  ASSERT_EQ(S_OK, section->IdFromString(documentId.Get(), &id));
  ComPtr<IKSObject> gone;
  EXPECT_TRUE(FAILED(section->OpenObject(id, &gone)));
}

TEST_F(EdmRepositorySettingsTest, AClosedRepositoryHasNoSettings) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->get_CheckCredentials(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->put_CheckCredentials(VARIANT_TRUE));
  EXPECT_EQ(E_POINTER, repository->get_CheckCredentials(nullptr));
  on = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->get_RequireChangeThroughSubWP(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->put_RequireChangeThroughSubWP(VARIANT_TRUE));
}

// The outside services: refused where the data store has no settings for them (nothing made), a class that cannot
// be made or set up leaves the section without one (the next request tries again), and the one set up (the
// subscriptions manager, told the notification server and the vault's path) is kept by the section and handed out
// again without a second one being made.
TEST_F(EdmRepositorySettingsTest, OutsideServicesAreMadeOnlyWhereTheDataStoreHasThemAndNeverKeptUninitialised) {
  ComPtr<IKSExtendedDataStore2> dataStore;
  BStr storeName;
  ASSERT_EQ(S_OK, section_->get_DataStore(&dataStore)) << Text();
  ASSERT_EQ(S_OK, dataStore->get_Name(&storeName)) << Text();
  const std::u16string storeKey = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" +
                                  std::u16string(storeName.View());
  const auto audit = [&](bool on, DWORD enterprise) {
    KsTestWriteDword(HKEY_LOCAL_MACHINE, storeKey, u"EnableAudit", on ? 1 : 0);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\Server",
                     u"UseEnterpriseServicesForAudit", enterprise);
  };
  const auto notifications = [&](bool on) {
    KsTestWriteString(HKEY_LOCAL_MACHINE, storeKey, u"NotificationsConnectionString", on ? u"mail.example" : u"");
  };
  using Get = HRESULT (CKSDocumentRepository::*)(IDispatch**);
  using Kept = HRESULT (IKSInternalSection::*)(IUnknown**);
  const struct Case {
    const char* name;
    CLSID cls;
    Get get;
    Kept kept;
    HRESULT none;  // the section's code for no service kept
    std::function<void(bool)> settings;
    HRESULT notEnabled, cannotCreate, cannotInitialize;
    bool setsUp = false;  // whether this server can set the service up
  } cases[] = {
      {"audit trail", kAuditTrailClass, &CKSDocumentRepository::get_AuditTrail, &IKSInternalSection::get_AuditTrail,
       KSOM_E_AUDIT_NOT_INITIALIZED, [&](bool on) { audit(on, 0); }, KSEDM_E_NOT_ENABLED_AUDIT,
       KSEDM_E_CANT_CREATE_AUDIT_TRAIL_SERVER, KSEDM_E_CANT_INITIALIZE_AUDIT_TRAIL_SERVER},
      {"audit trail of the enterprise services", kEnterpriseAuditTrailClass, &CKSDocumentRepository::get_AuditTrail,
       &IKSInternalSection::get_AuditTrail, KSOM_E_AUDIT_NOT_INITIALIZED, [&](bool on) { audit(on, 1); },
       KSEDM_E_NOT_ENABLED_AUDIT, KSEDM_E_CANT_CREATE_AUDIT_TRAIL_SERVER, KSEDM_E_CANT_INITIALIZE_AUDIT_TRAIL_SERVER},
      {"notifications manager", kNotificationsManagerClass, &CKSDocumentRepository::get_NotificationsManager,
       &IKSInternalSection::get_NotificationsManager, KSOM_E_EM_NOTIFICATIONS_MAN_NOT_INITIALIZED, notifications,
       KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS, KSEDM_E_CANT_CREATE_NOTIFICATION_MANAGER_SERVER,
       KSEDM_E_CANT_INITIALIZE_NOTIFICATION_MANAGER_SERVER},
      {"subscriptions manager", kSubscriptionsManagerClass, &CKSDocumentRepository::get_SubscriptionsManager,
       &IKSInternalSection::get_SubscriptionsManager, KSOM_E_EM_SUBSCRIPTIONS_MAN_NOT_INITIALIZED, notifications,
       KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS, KSEDM_E_CANT_CREATE_SUBSCRIPTIONS_MANAGER_SERVER,
       KSEDM_E_CANT_INITIALIZE_SUBSCRIPTIONS_MANAGER_SERVER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    g_servicesMade = 0;
    ComPtr<IDispatch> service;
    ComPtr<IUnknown> kept;
    c.settings(false);
    EXPECT_EQ(c.notEnabled, (alice.Get()->*c.get)(&service));
    c.settings(true);
    EXPECT_EQ(c.cannotCreate, (alice.Get()->*c.get)(&service));
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&TestService::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(c.cls, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    // Made, but not set up (a set-up that fails, or none this server can make): not kept, so each request makes
    // one anew.
    g_setUpAnswer = E_FAIL;
    for (int made = 1; made <= 2; ++made) {
      EXPECT_EQ(c.cannotInitialize, (alice.Get()->*c.get)(&service));
      EXPECT_FALSE(service);
      EXPECT_EQ(made, g_servicesMade);
      EXPECT_EQ(c.none, (internal.Get()->*c.kept)(&kept));
    }
    g_setUpAnswer = S_OK;
    if (c.setsUp) {
      g_setUpServer.clear();
      g_setUpPath.clear();
      ASSERT_EQ(S_OK, (alice.Get()->*c.get)(&service)) << Text();
      ASSERT_TRUE(service);
      BStr path;
      ASSERT_EQ(S_OK, alice->get_Path(0, &path));
      EXPECT_EQ(u"mail.example", g_setUpServer);
      EXPECT_FALSE(g_setUpPath.empty());
      EXPECT_EQ(std::u16string(path.View()), g_setUpPath);
      ASSERT_EQ(S_OK, (internal.Get()->*c.kept)(&kept));
      ComPtr<IDispatch> again;
      ASSERT_EQ(S_OK, (alice.Get()->*c.get)(&again));
      EXPECT_EQ(service.Get(), again.Get());
      EXPECT_EQ(3, g_servicesMade);
    } else {
      EXPECT_EQ(c.cannotInitialize, (alice.Get()->*c.get)(&service));
      EXPECT_EQ(c.none, (internal.Get()->*c.kept)(&kept));
    }
    EXPECT_EQ(E_POINTER, (alice.Get()->*c.get)(nullptr));
    CoRevokeClassObject(cookie);
    c.settings(false);
  }
}

}  // namespace
