// A folder's shared-workspace settings through its shared-folder face: the location and three switches stored
// under their property names, read back through the folder and through a configurable folder over the same object,
// and after commit; the automatic document type set, replaced and cleared, refused for anything but a document
// type of this vault; an unbound folder; and an account without the folder's edit right refused, changing nothing.
#include "QueryAs.h"
#include "AccountsTestSupport.h"
#include "folder/CKSConfigurableFolder.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using edm::CKSConfigurableFolder;
using edm::CKSDocumentType;
using edm::CKSFolder;

GUID IdOf(IKSObject* object) {
  GUID id{};
  EXPECT_EQ(S_OK, object->GetID(&id));
  return id;
}

// The three switches: what the face calls them and where they are stored.
const struct Switch {
  const char* what;
  HRESULT (IKSSharedFolder::*get)(VARIANT_BOOL*);
  HRESULT (IKSSharedFolder::*put)(VARIANT_BOOL);
  const char16_t* property;
} kSwitches[] = {
    {"automatic synchronisation", &IKSSharedFolder::get_EnableAutoSync, &IKSSharedFolder::put_EnableAutoSync,
     u"TWSharedFolderPropertySet._AUTOSYNC"},
    {"wizard on new documents", &IKSSharedFolder::get_ShowWizardOnNewDocument,
     &IKSSharedFolder::put_ShowWizardOnNewDocument, u"TWSharedFolderPropertySet._SHOW_UI_ON_NEWDOCUMENT"},
    {"removal when released", &IKSSharedFolder::get_DeleteFromWSWhenReleasedFromWF,
     &IKSSharedFolder::put_DeleteFromWSWhenReleasedFromWF, u"TWSharedFolderPropertySet._DELETEWS_WHEN_RELEASEDWF"},
};
constexpr char16_t kLocationProperty[] = u"TWSharedFolderPropertySet._WSLOCATION";

class FolderSharedSettings : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored document types as the vault server's wrappers.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSDocumentType::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentTypeClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &typeCookie_));
    folderId_ = IdOf(FolderIn(rootFolder_.Get(), u"S").Get());
    // Two document types of the vault, held by its environment, and one object of the type class it does not hold.
    ComPtr<IKSObject> environment = MetaStoreObject();
    ASSERT_TRUE(environment);
    for (auto [name, id] : {std::pair{u"Drawing", &drawingId_}, std::pair{u"Sheet", &sheetId_}}) {
      ComPtr<IKSObject> type = NewObject(u"KSDocumentType", name);
      ASSERT_TRUE(type);
      File(environment.Get(), type.Get(), kKsDocumentTypesLink);
      *id = IdOf(type.Get());
    }
    ComPtr<IKSObject> stray = NewObject(u"KSDocumentType", u"Stray");
    ASSERT_TRUE(stray);
    strayId_ = IdOf(stray.Get());
  }
  void TearDown() override {
    CoRevokeClassObject(typeCookie_);
    KsTestForgetSecurityCaches();
    if (accounts_) {
      CoRevokeClassObject(accountsCookie_);
      accounts_->Release();
      accounts_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  ComPtr<IKSObject> MetaStoreObject(IKSSection* section = nullptr) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, (section ? section : section_.Get())->get_MetaStore(&metaStore)) << Text();
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, As<IPersistKSObject>(metaStore.Get(), IID_IPersistKSObject)->GetPersistentObject(&bound));
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  ComPtr<IKSObject> Open(REFGUID id, IKSSection* section = nullptr) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, (section ? section : section_.Get())->OpenObject(id, &object)) << Text();
    return object;
  }
  // The folder's shared-folder face, through a plain folder or a configurable folder over the same object.
  ComPtr<IKSSharedFolder> Shared(IKSSection* section = nullptr, bool configurable = false) {
    ComPtr<IKSObject> object = Open(folderId_, section);
    if (!object) return nullptr;
    if (configurable) {
      ComPtr<IKSConfigurableFolder> outer;
      EXPECT_EQ(S_OK, CKSConfigurableFolder::WrapObject(nullptr, object.Get(), &outer)) << Text();
      return As<IKSSharedFolder>(outer.Get(), IID_IKSSharedFolder);
    }
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, object.Get(), &folder)) << Text();
    return As<IKSSharedFolder>(folder.Get(), IID_IKSSharedFolder);
  }
  // Any object taken for a document type: a document type's wrapper bound to it.
  static ComPtr<IKSDocumentType> AsType(IKSObject* object) {
    ComPtr<IKSDocumentType15> type;
    EXPECT_EQ(S_OK, CKSDocumentType::CreateObject(nullptr, &type));
    if (!type || !object) return nullptr;
    EXPECT_EQ(S_OK, As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->InitializeObject(nullptr, object))
        << Text();
    return As<IKSDocumentType>(type.Get(), IID_IKSDocumentType);
  }
  // The ID of the folder's automatic type; GUID{} with the failure in *hr when it has none.
  static GUID AutoTypeOf(IKSSharedFolder* shared, HRESULT* hr) {
    ComPtr<IKSDocumentType> type;
    *hr = shared->get_AutoDocumentType(&type);
    if (FAILED(*hr)) return GUID{};
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->GetPersistentObject(&bound));
    ComPtr<IKSObject> object = As<IKSObject>(bound.Get(), IID_IKSObject);
    return object ? IdOf(object.Get()) : GUID{};
  }
  void CommitAndReopen() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::Open());
  }

  DWORD typeCookie_ = 0;
  IUnknown* accounts_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD accountsCookie_ = 0;
  GUID folderId_{}, drawingId_{}, sheetId_{}, strayId_{};
};

// Unset, the location reads "" and the switches off. What is written is stored under the settings' property names
// (other readers go by them), read back through a configurable folder as through the folder, and kept by the
// commit; a switch turned off again reads off, a null location reads "".
TEST_F(FolderSharedSettings, SettingsAreStoredUnderTheirNamesAndReadBack) {
  ComPtr<IKSSharedFolder> shared = Shared();
  ASSERT_TRUE(shared);
  BStr location;
  ASSERT_EQ(S_OK, shared->get_WorkspaceID(&location)) << Text();
  EXPECT_EQ(u"", Str(location));
  ASSERT_EQ(S_OK, shared->put_WorkspaceID(BStr(u"W1").Get())) << Text();
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.what);
    VARIANT_BOOL value = VARIANT_TRUE;
    ASSERT_EQ(S_OK, (shared.Get()->*s.get)(&value)) << Text();
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_EQ(S_OK, (shared.Get()->*s.put)(VARIANT_TRUE)) << Text();
  }
  ComPtr<IKSExtendedObject> stored = As<IKSExtendedObject>(Open(folderId_).Get(), IID_IKSExtendedObject);
  ASSERT_TRUE(stored);
  VariantValue raw;
  ASSERT_EQ(S_OK, stored->GetAttribute(BStr(kLocationProperty).Get(), raw.Ptr())) << Text();
  ASSERT_EQ(VT_BSTR, raw.Type());
  EXPECT_EQ(u"W1", std::u16string(raw.Get().bstrVal));
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.what);
    VariantValue value;
    ASSERT_EQ(S_OK, stored->GetAttribute(BStr(s.property).Get(), value.Ptr())) << Text();
    ASSERT_EQ(VT_BOOL, value.Type());
    EXPECT_EQ(VARIANT_TRUE, value.Get().boolVal);
  }
  stored.Reset();
  shared.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  for (bool configurable : {false, true}) {
    SCOPED_TRACE(configurable ? "through a configurable folder" : "through the folder");
    shared = Shared(nullptr, configurable);
    ASSERT_TRUE(shared);
    location = BStr();
    ASSERT_EQ(S_OK, shared->get_WorkspaceID(&location)) << Text();
    EXPECT_EQ(u"W1", Str(location));
    for (const Switch& s : kSwitches) {
      SCOPED_TRACE(s.what);
      VARIANT_BOOL value = VARIANT_FALSE;
      ASSERT_EQ(S_OK, (shared.Get()->*s.get)(&value)) << Text();
      EXPECT_EQ(VARIANT_TRUE, value);
    }
  }
  // Written through the configurable folder (the last face taken) and read through the folder.
  ASSERT_EQ(S_OK, shared->put_WorkspaceID(nullptr)) << Text();
  for (const Switch& s : kSwitches) ASSERT_EQ(S_OK, (shared.Get()->*s.put)(VARIANT_FALSE)) << Text();
  shared = Shared();
  location = BStr();
  ASSERT_EQ(S_OK, shared->get_WorkspaceID(&location)) << Text();
  EXPECT_EQ(u"", Str(location));
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.what);
    VARIANT_BOOL value = VARIANT_TRUE;
    ASSERT_EQ(S_OK, (shared.Get()->*s.get)(&value)) << Text();
    EXPECT_EQ(VARIANT_FALSE, value);
  }
}

// None at first; one type set, then replaced by another (one link only), kept by the commit and seen through a
// configurable folder; cleared again with null. The types themselves stay the vault's.
TEST_F(FolderSharedSettings, TheAutomaticDocumentTypeIsSetReplacedAndCleared) {
  LONG held = 0;
  ASSERT_EQ(S_OK, MetaStoreObject()->GetChildCount(kKsDocumentTypesLink, &held)) << Text();
  ComPtr<IKSSharedFolder> shared = Shared();
  ASSERT_TRUE(shared);
  HRESULT hr = S_OK;
  AutoTypeOf(shared.Get(), &hr);
  EXPECT_EQ(KSEDM_E_NOAUTODOCTYPE, hr);
  ASSERT_EQ(S_OK, shared->putref_AutoDocumentType(AsType(Open(drawingId_).Get()).Get())) << Text();
  EXPECT_EQ(drawingId_, AutoTypeOf(shared.Get(), &hr));
  EXPECT_EQ(S_OK, hr) << Text();
  ASSERT_EQ(S_OK, shared->putref_AutoDocumentType(AsType(Open(sheetId_).Get()).Get())) << Text();
  LONG links = 0;
  ASSERT_EQ(S_OK, Open(folderId_)->GetChildCount(kKsAutoDocumentTypeLink, &links)) << Text();
  EXPECT_EQ(1, links);
  shared.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  for (bool configurable : {false, true}) {
    SCOPED_TRACE(configurable ? "through a configurable folder" : "through the folder");
    shared = Shared(nullptr, configurable);
    ASSERT_TRUE(shared);
    EXPECT_EQ(sheetId_, AutoTypeOf(shared.Get(), &hr));
    EXPECT_EQ(S_OK, hr) << Text();
  }
  ASSERT_EQ(S_OK, shared->putref_AutoDocumentType(nullptr)) << Text();
  AutoTypeOf(Shared().Get(), &hr);
  EXPECT_EQ(KSEDM_E_NOAUTODOCTYPE, hr);
  ASSERT_EQ(S_OK, MetaStoreObject()->GetChildCount(kKsDocumentTypesLink, &links)) << Text();
  EXPECT_EQ(held, links);
}

// Only a document type the vault's environment holds is taken; anything else is refused and the type set before
// stays.
TEST_F(FolderSharedSettings, AnythingButADocumentTypeOfThisVaultIsRefused) {
  ComPtr<IKSSharedFolder> shared = Shared();
  ASSERT_TRUE(shared);
  ASSERT_EQ(S_OK, shared->putref_AutoDocumentType(AsType(Open(drawingId_).Get()).Get())) << Text();
  const struct {
    const char* what;
    ComPtr<IKSObject> object;
  } cases[] = {
      {"a document type no environment holds", Open(strayId_)},
      {"a folder of the vault", Open(folderId_)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.object);
    EXPECT_EQ(E_INVALIDARG, shared->putref_AutoDocumentType(AsType(c.object.Get()).Get())) << Text();
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(drawingId_, AutoTypeOf(shared.Get(), &hr));
    EXPECT_EQ(S_OK, hr) << Text();
  }
}

// Every method of an unbound folder fails as the folder's other methods do; a null out pointer is E_POINTER.
TEST_F(FolderSharedSettings, AnUnboundFolderAndNullOutPointers) {
  ComPtr<IKSFolder> unbound;
  ASSERT_EQ(S_OK, CKSFolder::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSSharedFolder> shared = As<IKSSharedFolder>(unbound.Get(), IID_IKSSharedFolder);
  ASSERT_TRUE(shared);
  BStr text;
  VARIANT_BOOL value = VARIANT_FALSE;
  ComPtr<IKSDocumentType> type;
  std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"get_WorkspaceID", [&] { return shared->get_WorkspaceID(&text); }},
      {"put_WorkspaceID", [&] { return shared->put_WorkspaceID(BStr(u"W").Get()); }},
      {"get_AutoDocumentType", [&] { return shared->get_AutoDocumentType(&type); }},
      {"putref_AutoDocumentType", [&] { return shared->putref_AutoDocumentType(nullptr); }},
  };
  for (const Switch& s : kSwitches) {
    calls.push_back({s.what, [&, s] { return (shared.Get()->*s.get)(&value); }});
    calls.push_back({s.what, [&, s] { return (shared.Get()->*s.put)(VARIANT_TRUE); }});
  }
  for (const auto& [what, call] : calls) EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, call()) << what;
  EXPECT_EQ(E_POINTER, shared->get_WorkspaceID(nullptr));
  EXPECT_EQ(E_POINTER, shared->get_AutoDocumentType(nullptr));
  for (const Switch& s : kSwitches) EXPECT_EQ(E_POINTER, (shared.Get()->*s.get)(nullptr)) << s.what;
}

// Bob may view the folder but not edit it (and may view and edit the document types): each setter is refused and
// the stored settings stay as they were; alice, who may do everything, changes them.
TEST_F(FolderSharedSettings, AnAccountWithoutTheFoldersEditRightChangesNothing) {
  {
    ComPtr<IKSSharedFolder> shared = Shared();
    ASSERT_TRUE(shared);
    ASSERT_EQ(S_OK, shared->put_WorkspaceID(BStr(u"W1").Get())) << Text();
    ASSERT_EQ(S_OK, shared->putref_AutoDocumentType(AsType(Open(drawingId_).Get()).Get())) << Text();
    ComPtr<IKSMetaStore2> switches;
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    switches = As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2);
    ASSERT_TRUE(switches);
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    const auto grant = [&](IKSObject* object, const char16_t* bobsRights) {
      const VariantValue descriptor = KsTestDescriptor(
          KsTestIds(std::u16string(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;") + bobsRights +
                    u";;;S-1-22-1-{1})"));
      ComPtr<IKSObjectSecurity> security = As<IKSObjectSecurity>(object, IID_IKSObjectSecurity);
      ASSERT_TRUE(security);
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    };
    ASSERT_NO_FATAL_FAILURE(grant(root.Get(), u"0x6000"));
    ASSERT_NO_FATAL_FAILURE(grant(Open(folderId_).Get(), u"0x2000"));
    for (const GUID& id : {drawingId_, sheetId_}) ASSERT_NO_FATAL_FAILURE(grant(Open(id).Get(), u"0x6000"));
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();  // the work is committed when the section ends
  RevokeUserDatabase();
  ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                       reinterpret_cast<void**>(&accounts_)));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, accounts_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &accountsCookie_));
  // Each change as uid in a section of uid's own, committed when it succeeds.
  const auto changeAs = [&](uid_t uid, const std::function<HRESULT(IKSSharedFolder*, IKSSection*)>& change) {
    ComPtr<IKSSection> section;
    return KsTestCallAs(uid, [&] {
      HRESULT hr = store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
      if (FAILED(hr)) return hr;
      ComPtr<IKSSharedFolder> shared = Shared(section.Get());
      if (!shared) return E_UNEXPECTED;
      hr = change(shared.Get(), section.Get());
      if (SUCCEEDED(hr)) hr = section->Commit();
      return hr;
    });
  };
  std::vector<std::pair<const char*, std::function<HRESULT(IKSSharedFolder*, IKSSection*)>>> changes = {
      {"location", [](IKSSharedFolder* f, IKSSection*) { return f->put_WorkspaceID(BStr(u"W2").Get()); }},
      {"no automatic type", [](IKSSharedFolder* f, IKSSection*) { return f->putref_AutoDocumentType(nullptr); }},
      {"automatic type",
       [&](IKSSharedFolder* f, IKSSection* s) {
         return f->putref_AutoDocumentType(AsType(Open(sheetId_, s).Get()).Get());
       }},
  };
  for (const Switch& s : kSwitches) {
    changes.push_back({s.what, [s](IKSSharedFolder* f, IKSSection*) { return (f->*s.put)(VARIANT_TRUE); }});
  }
  // What a section of alice's reads.
  const auto stored = [&](std::u16string* location, GUID* autoType, std::vector<VARIANT_BOOL>* values) {
    ASSERT_EQ(S_OK, changeAs(kTestAlice, [&](IKSSharedFolder* f, IKSSection*) {
      BStr text;
      HRESULT hr = f->get_WorkspaceID(&text);
      *location = Str(text);
      if (SUCCEEDED(hr)) *autoType = AutoTypeOf(f, &hr);
      if (hr == KSEDM_E_NOAUTODOCTYPE) hr = S_OK;
      values->clear();
      for (const Switch& s : kSwitches) {
        VARIANT_BOOL value = VARIANT_FALSE;
        if (SUCCEEDED(hr)) hr = (f->*s.get)(&value);
        values->push_back(value);
      }
      return hr;
    })) << Text();
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    EXPECT_EQ(E_ACCESSDENIED, changeAs(kTestBob, change)) << Text();
    std::u16string location;
    GUID autoType{};
    std::vector<VARIANT_BOOL> values;
    ASSERT_NO_FATAL_FAILURE(stored(&location, &autoType, &values));
    EXPECT_EQ(u"W1", location);
    EXPECT_EQ(drawingId_, autoType);
    EXPECT_EQ(std::vector<VARIANT_BOOL>(std::size(kSwitches), VARIANT_FALSE), values);
  }
  for (const auto& [what, change] : changes) EXPECT_EQ(S_OK, changeAs(kTestAlice, change)) << what << Text();
  std::u16string location;
  GUID autoType{};
  std::vector<VARIANT_BOOL> values;
  ASSERT_NO_FATAL_FAILURE(stored(&location, &autoType, &values));
  EXPECT_EQ(u"W2", location);
  EXPECT_EQ(sheetId_, autoType);
  EXPECT_EQ(std::vector<VARIANT_BOOL>(std::size(kSwitches), VARIANT_TRUE), values);
}

}  // namespace
