// Document types and their templates over a vault with the document model's schema: a new type with its own class,
// privileges and defaults; its settings and their ranges; the numbering script (checked, stored whole, refused to
// an account that may not change the configuration); templates named, listed, opened and filled with content; a
// workflow state's privileges kept for every type, and what workflow conditions can test.
#include "EdmTestClassObjects.h"
#include "QueryAs.h"
#include "AccountWritesTestSupport.h"
#include "AccountsTestSupport.h"
#include "workflow/CICProjectDefinition.h"
#include "document/CKSDocument.h"
#include "doctype/CKSDocumentTemplate.h"
#include "doctype/CKSDocumentType.h"
#include "workflow/CKSWorkflowDef.h"
#include "workflow/CKSWorkflowState.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "EdmRegistrationClasses.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsNowAsDate.h"
#include "edm/KsSectionEnvironment.h"
#include "workflow/KsWorkflowClasses.h"

#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Modules/Modules.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsedmRepository.h>
#include <vaultsvc/KsWorkflow.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using edm::CKSDocumentTemplate;
using edm::CKSDocumentType;

constexpr char16_t kScript[] = u"Function IncreaseVersionNumber(v)\n  IncreaseVersionNumber = \"B\"\nEnd Function";

using EntryPoint = HRESULT (*)();

// The persistent object a model wrapper is bound to.
ComPtr<IKSObject> PersistentOf(IUnknown* model) {
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> bound;
  if (model) model->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  if (persist) { EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound)); }
  ComPtr<IKSObject> object;
  if (bound) bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
  return object;
}

class DocumentTypesTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored types and templates as the vault server's wrappers.
    Register(&CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&CKSDocumentTemplate::CreateClassInstance, kKsDocumentTemplateClassId);
    edm::KsRegisterWorkflowClasses(cookies_);
    // Scripts are checked by the platform's script control.
    script_ = LoadLibraryW(Utf8ToWide(CV_SCRIPT_MODULE).c_str());
    ASSERT_NE(nullptr, script_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
  }
  void TearDown() override {
    edm::KsRevokeWorkflowClasses(cookies_);
    if (script_) {
      Export("DllUnregisterServer")();
      FreeLibrary(script_);
    }
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(accountsCookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(script_, name)));
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  ComPtr<IKSObject> MetaStoreObject(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
    return object;
  }
  // A new type below the environment, as the environment makes it: set up, then linked.
  HRESULT NewType(const char16_t* name, ComPtr<IKSDocumentType15>& type, GUID* id = nullptr) {
    ComPtr<IKSObject> object = NewObject(u"KSDocumentType", nullptr);
    ComPtr<IKSObject> environment = MetaStoreObject(section_.Get());
    if (!object || !environment) return E_UNEXPECTED;
    if (id) object->GetID(id);
    CKSError creator;
    ComPtr<IKSDocumentType> made;
    HRESULT hr = CKSDocumentType::CreateNew(creator, nullptr, object.Get(), environment.Get(), name, &made);
    if (FAILED(hr)) return hr;
    hr = environment->AddRelation(nullptr, object.Get(), kKsDocumentTypesLink, 1);
    if (FAILED(hr)) return hr;
    return made->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&type));
  }
  static std::u16string Str(BSTR text) { return text ? std::u16string(text) : u""; }
  static std::u16string Name(IKSDocumentType15* type) {
    BStr name;
    EXPECT_EQ(S_OK, type->get_Name(&name));
    return Str(name.Get());
  }
  static std::u16string Script(IKSDocumentType15* type) {
    BStr script;
    EXPECT_EQ(S_OK, type->get_VersioningScript(&script)) << Text();
    return Str(script.Get());
  }
  bool HasPrivilege(const std::u16string& key) {
    ComPtr<IKSObject> privilege;
    HRESULT hr = MetaStoreObject(section_.Get())->FindChildByInternalName(kKsPrivilegesLink, BStr(key.c_str()),
                                                                          &privilege);
    return hr == S_OK && privilege;
  }
  // Alice and bob may open and edit the vault's objects (their descriptors: the root object's, and the
  // configuration's as the environment gives it, on the types the test's account made before too); by the roles
  // assigned at the vault's meta store object only alice may change the configuration. The accounts' user database
  // in place of the vault's own.
  void SecureForAccounts() {
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ComPtr<IKSObjectSecurity> rootSecurity;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&rootSecurity)));
    ASSERT_EQ(S_OK, rootSecurity->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    ASSERT_EQ(S_OK, EdmTestSecureConfiguration(section_.Get(), descriptor.Get())) << Text();
    ComPtr<IKSObject> store = MetaStoreObject(section_.Get());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    ComPtr<IKSObject> change;
    ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(CKSDocumentType::kScriptPrivilege),
                                                   &change)) << Text();
    // The meta store object holds its own assignments.
    ComPtr<IKSClass> storeClass;
    ASSERT_EQ(S_OK, store->GetClass(&storeClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(storeClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, store->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure)));
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &accountsCookie_));
    ComPtr<IKSSection> aliceSection;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &aliceSection);
    })) << Text();
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Administrators", u"alice", true},
                                     std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IPersistKSObject> persist;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
      ComPtr<IUnknown> bound;
      ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
      if (grants) {
        ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)->AddRelation(nullptr, change.Get(),
                                                                              kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> roleDispatch, assignment;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&roleDispatch)));
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(), roleDispatch.Get(), &assignment))
          << Text();
    }
  }
  // Stores the script on the type of typeId as uid, in a section of uid's own; committed when it succeeds.
  HRESULT PutScriptAs(uid_t uid, REFGUID typeId, const char16_t* script) {
    return WriteAs<IKSDocumentType15>(uid, typeId, IID_IKSDocumentType15, [&](IKSDocumentType15* type) {
      return type->put_VersioningScript(BStr(script));
    });
  }
  // write on the wrapper of the object of id asked for iid, as uid in a section of uid's own; committed when it
  // succeeds.
  template <class Face>
  HRESULT WriteAs(uid_t uid, REFGUID id, REFIID iid, const std::function<HRESULT(Face*)>& write) {
    return KsTestWriteAs<Face>(store_.Get(), uid, id, iid, write);
  }
  // Secures the vault for the accounts (SecureForAccounts), committed, and lets go of the test's own section, so that
  // every write that follows is an account's.
  void SecureAndLetGo() {
    ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  template <class Face>
  void ExpectOnlyAliceWrites(REFGUID id, REFIID iid, const std::vector<KsTestWriteRow<Face>>& rows,
                             const std::function<std::u16string(Face*)>& read) {
    KsTestExpectOnlyAliceWrites<Face>(store_.Get(), id, iid, rows, read);
  }

  HMODULE script_ = nullptr;
  std::vector<DWORD> cookies_;
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD accountsCookie_ = 0;
};

TEST_F(DocumentTypesTest, ANewTypeHasItsOwnClassPrivilegesAndDefaults) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  EXPECT_EQ(u"Drawing", Name(type.Get()));
  ComPtr<IUnknown> cls;
  ASSERT_EQ(S_OK, type->get_Class(&cls)) << Text();
  ComPtr<IKSClass> typed;
  ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&typed)));
  BStr className;
  EXPECT_EQ(S_OK, typed->get_InternalName(&className));
  EXPECT_EQ(u"Drawing", Str(className.Get()));
  // The class carries the document class's lists.
  ComPtr<IKSPropertySet> documentSet;
  EXPECT_EQ(S_OK, typed->GetPropertySet(BStr(u"KSDocumentPropertySet"), &documentSet)) << Text();
  for (const char16_t* key : {u"_DOCUMENT_EDIT_Drawing", u"_DOCUMENT_EDITREDLINES_OTHER_USERS_Drawing"}) {
    EXPECT_TRUE(HasPrivilege(key)) << WideToUtf8(key);
  }
  LONG value = 0;
  EXPECT_EQ(S_OK, type->get_VersionNumberSystem(&value));
  EXPECT_EQ(3, value);
  for (LONG level : {0, 1, 2}) {
    EXPECT_EQ(S_OK, type->get_Numbering(level, &value));
    EXPECT_EQ(3, value);
  }
  EXPECT_EQ(S_OK, type->get_DefaultDuplicationRules(&value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(S_OK, type->get_DerivativeState(&value));
  EXPECT_EQ(1024, value);
  BStr separator;
  EXPECT_EQ(S_OK, type->get_VersionSeparator(&separator));
  EXPECT_EQ(u"-", Str(separator.Get()));
  VARIANT_BOOL increase = VARIANT_FALSE;
  EXPECT_EQ(S_OK, type->get_IncreaseRevisionOnQuickChange(&increase));
  EXPECT_EQ(VARIANT_TRUE, increase);

  // Names are unique among the environment's types; an unnamed type gets the generated one.
  ComPtr<IKSDocumentType15> twin;
  EXPECT_EQ(KSEDM_E_DOCUMENTTYPEALREADYEXISTS, NewType(u"Drawing", twin));
  ComPtr<IKSDocumentType15> unnamed;
  ASSERT_EQ(S_OK, NewType(nullptr, unnamed)) << Text();
  BStr display;
  EXPECT_EQ(S_OK, unnamed->get_DisplayName(&display));
  EXPECT_EQ(0u, Str(display.Get()).find(u"New Document Type"));
  EXPECT_EQ(KSEDM_E_DOCUMENTTYPEALREADYEXISTS, unnamed->put_DisplayName(BStr(u"Drawing")));
}

// A type whose privileges cannot all be made (one of its keys is taken) keeps nothing, not even the class made
// before: the section's work is revoked.
TEST_F(DocumentTypesTest, ATypeWhosePrivilegesCannotBeMadeLeavesNothing) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                            reinterpret_cast<void**>(&definition)));
  ComPtr<IKSPrivilege> taken;
  ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"_DOCUMENT_VIEWCONTENT_Drawing"), BStr(u"Taken"), &taken))
      << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  taken.Reset();
  definition.Reset();
  metaStore.Reset();
  ComPtr<IKSDocumentType15> type;
  EXPECT_TRUE(FAILED(NewType(u"Drawing", type)));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> kept;
  EXPECT_TRUE(FAILED(metaStore->GetClass(BStr(u"Drawing"), &kept)));
  EXPECT_FALSE(HasPrivilege(u"_DOCUMENT_EDIT_Drawing"));
}

// The hybrid parts' type has a class of its own without the document class's lists.
// The registration makes the hybrid-part type of every vault.
TEST_F(DocumentTypesTest, TheHybridPartTypeGetsABareClass) {
  ComPtr<IKSObject> stored;
  ASSERT_EQ(S_OK, MetaStoreObject(section_.Get())->FindChildByInternalName(
                      kKsDocumentTypesLink, BStr(u"_HybridPartDocument"), &stored)) << Text();
  ComPtr<IDispatch> wrapper;
  ASSERT_EQ(S_OK, stored->GetTypedObject(&wrapper)) << Text();
  ComPtr<IKSDocumentType15> type = As<IKSDocumentType15>(wrapper.Get(), IID_IKSDocumentType15);
  ASSERT_TRUE(type);
  VARIANT_BOOL hybrid = VARIANT_FALSE;
  EXPECT_EQ(S_OK, type->get_IsHybridDocumentType(&hybrid));
  EXPECT_EQ(VARIANT_TRUE, hybrid);
  ComPtr<IUnknown> cls;
  ASSERT_EQ(S_OK, type->get_Class(&cls)) << Text();
  ComPtr<IKSPropertySet> documentSet;
  EXPECT_TRUE(FAILED(As<IKSClass>(cls.Get(), IID_IKSClass)->GetPropertySet(BStr(u"KSDocumentPropertySet"),
                                                                           &documentSet)));
}

TEST_F(DocumentTypesTest, ARenamedTypeTakesItsPrivilegesAndClassAlong) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  ComPtr<IKSDocumentType15> other;
  ASSERT_EQ(S_OK, NewType(u"Sketch", other)) << Text();
  // A taken name changes nothing.
  EXPECT_EQ(KSEDM_E_DOCUMENTTYPEALREADYEXISTS, type->put_Name(BStr(u"Sketch")));
  EXPECT_EQ(u"Drawing", Name(type.Get()));
  EXPECT_TRUE(HasPrivilege(u"_DOCUMENT_EDIT_Drawing"));
  ASSERT_EQ(S_OK, type->put_Name(BStr(u"Plan"))) << Text();
  EXPECT_EQ(u"Plan", Name(type.Get()));
  EXPECT_TRUE(HasPrivilege(u"_DOCUMENT_EDIT_Plan"));
  EXPECT_FALSE(HasPrivilege(u"_DOCUMENT_EDIT_Drawing"));
  ComPtr<IUnknown> cls;
  ASSERT_EQ(S_OK, type->get_Class(&cls)) << Text();
  BStr className;
  EXPECT_EQ(S_OK, static_cast<IKSClass*>(cls.Get())->get_InternalName(&className));
  EXPECT_EQ(u"Plan", Str(className.Get()));
}

TEST_F(DocumentTypesTest, SettingsKeepTheirRanges) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  IKSDocumentType15* t = type.Get();
  const struct {
    const char* what;
    std::function<HRESULT(LONG)> put;
    std::function<HRESULT(LONG*)> get;
    LONG good, bad;
  } cases[] = {
      {"version moment",
       [=](LONG v) { return t->put_VersionMoment(v); },
       [=](LONG* v) { return t->get_VersionMoment(v); }, 2, 3},
      {"number system",
       [=](LONG v) { return t->put_VersionNumberSystem(v); },
       [=](LONG* v) { return t->get_VersionNumberSystem(v); }, 4, 5},
      {"numbering",
       [=](LONG v) { return t->put_Numbering(2, v); },
       [=](LONG* v) { return t->get_Numbering(2, v); }, 6, 7},
      {"derivative state",
       [=](LONG v) { return t->put_DerivativeState(v); },
       [=](LONG* v) { return t->get_DerivativeState(v); }, 512, 2},
      {"restored state",
       [=](LONG v) { return t->put_RestoredState(v); },
       [=](LONG* v) { return t->get_RestoredState(v); }, 16, 1024},
      {"workflow kind",
       [=](LONG v) { return t->put_WorkflowKind(v); },
       [=](LONG* v) { return t->get_WorkflowKind(v); }, 1, 2},
      {"concurrent option",
       [=](LONG v) { return t->put_DefaultConcurrentEngineeringOption(v); },
       [=](LONG* v) { return t->get_DefaultConcurrentEngineeringOption(v); }, 5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(S_OK, c.put(c.good)) << Text();
    EXPECT_EQ(E_INVALIDARG, c.put(c.bad));
    LONG value = -1;
    EXPECT_EQ(S_OK, c.get(&value));
    EXPECT_EQ(c.good, value);
  }
  LONG level = 0;
  EXPECT_EQ(E_INVALIDARG, t->get_Numbering(3, &level));
  EXPECT_EQ(E_INVALIDARG, t->put_VersionSeparator(BStr(u"")));
  // The reset switch follows the revision behaviour on replacement.
  for (LONG behaviour : {1, 2}) {
    ASSERT_EQ(S_OK, t->put_RevisionBehaviourOnReplace(behaviour)) << Text();
    VARIANT_BOOL reset = VARIANT_FALSE;
    EXPECT_EQ(S_OK, t->get_ResetRevisionOnReplacement(&reset));
    EXPECT_EQ(behaviour == 1 ? VARIANT_TRUE : VARIANT_FALSE, reset);
  }
}

TEST_F(DocumentTypesTest, TheNumberingScriptIsCheckedBeforeItIsStored) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  EXPECT_EQ(u"", Script(type.Get()));
  // Numbering by script needs a script that runs.
  EXPECT_TRUE(FAILED(type->put_VersionNumberSystem(1)));
  LONG system = 0;
  EXPECT_EQ(S_OK, type->get_VersionNumberSystem(&system));
  EXPECT_EQ(3, system);

  ASSERT_EQ(S_OK, type->put_VersioningScript(BStr(kScript))) << Text();
  EXPECT_EQ(kScript, Script(type.Get()));
  EXPECT_EQ(S_OK, type->put_VersionNumberSystem(1)) << Text();
  const struct {
    const char16_t* code;
    const char* text;  // the start of the refusal's description, or ""
  } refused[] = {
      {u"Function IncreaseVersionNumber(v)\n  x = (1\nEnd Function",
       "Cannot run the VBScript code. There is a VBScript error in line 2 at column "},
      {u"Function Other(v)\nEnd Function", ""},
      {u"Function IncreaseVersionNumber(a, b)\nEnd Function", ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(WideToUtf8(c.code));
    EXPECT_TRUE(FAILED(type->put_VersioningScript(BStr(c.code))));
    if (*c.text) { EXPECT_EQ(0u, Text().find(c.text)) << Text(); }
    EXPECT_EQ(kScript, Script(type.Get()));  // nothing written
  }
  // The raw stream would pass the check by: not handed out.
  ComPtr<IUnknown> stream;
  EXPECT_EQ(E_ACCESSDENIED, type->get_VersioningScriptStream(&stream));
  // An empty script clears it.
  ASSERT_EQ(S_OK, type->put_VersioningScript(BStr(u""))) << Text();
  EXPECT_EQ(u"", Script(type.Get()));
}

TEST_F(DocumentTypesTest, OnlyAnAccountThatMayChangeTheConfigurationStoresAScript) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  BStr idText;
  ASSERT_EQ(S_OK, type->get_ID(&idText));
  GUID id{};
  ComPtr<IUnknown> persistent;
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&persistent));
  ASSERT_EQ(S_OK, static_cast<IKSObject*>(As<IKSObject>(persistent.Get(), IID_IKSObject).Get())->GetID(&id));
  type.Reset();
  persist.Reset();
  persistent.Reset();
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();

  EXPECT_EQ(E_ACCESSDENIED, PutScriptAs(kTestBob, id, kScript)) << Text();
  EXPECT_EQ(S_OK, PutScriptAs(kTestAlice, id, kScript)) << Text();
}

// A document type is the vault's configuration: bob, who may open and edit the vault's objects but not change the
// configuration, is refused every setter, link, name and template of a type, and of a template of it, and the type
// stays as it was; alice's same writes are taken.
TEST_F(DocumentTypesTest, EveryWriteOfATypeIsRefusedToWhoMayNotChangeTheConfiguration) {
  ComPtr<IKSDocumentType15> type;
  GUID typeId{}, templateId{};
  ASSERT_EQ(S_OK, NewType(u"Drawing", type, &typeId)) << Text();
  ComPtr<IDispatch> letter;
  ASSERT_EQ(S_OK, type->NewDocumentTemplate(BStr(u"Letter"), &letter)) << Text();
  ASSERT_EQ(S_OK, PersistentOf(letter.Get())->GetID(&templateId));
  letter.Reset();
  type.Reset();
  ASSERT_NO_FATAL_FAILURE(SecureAndLetGo());

  using Row = std::pair<const char*, std::function<HRESULT(IKSDocumentType15*)>>;
  const std::vector<Row> rows = {
      {"VersionMoment", [](IKSDocumentType15* t) { return t->put_VersionMoment(1); }},
      {"VersionNumberSystem", [](IKSDocumentType15* t) { return t->put_VersionNumberSystem(2); }},
      {"Numbering", [](IKSDocumentType15* t) { return t->put_Numbering(1, 2); }},
      {"BlankFirstVersion", [](IKSDocumentType15* t) { return t->put_BlankFirstVersion(1, VARIANT_TRUE); }},
      {"VersionSeparator", [](IKSDocumentType15* t) { return t->put_VersionSeparator(BStr(u".")); }},
      {"BlankCode", [](IKSDocumentType15* t) { return t->put_BlankCode(BStr(u"0")); }},
      {"WizardFlags", [](IKSDocumentType15* t) { return t->put_WizardFlags(5); }},
      {"WorkflowControlFlags", [](IKSDocumentType15* t) { return t->put_WorkflowControlFlags(5); }},
      {"TitleBlockUpdateFlags", [](IKSDocumentType15* t) { return t->put_TitleBlockUpdateFlags(5); }},
      {"IncreaseRevisionOnQuickChange",
       [](IKSDocumentType15* t) { return t->put_IncreaseRevisionOnQuickChange(VARIANT_FALSE); }},
      {"IsHybridDocumentType", [](IKSDocumentType15* t) { return t->put_IsHybridDocumentType(VARIANT_TRUE); }},
      {"DefaultDuplicationRules", [](IKSDocumentType15* t) { return t->put_DefaultDuplicationRules(2); }},
      {"Description", [](IKSDocumentType15* t) { return t->put_Description(BStr(u"changed")); }},
      {"Availability", [](IKSDocumentType15* t) { return t->put_Availability(3); }},
      {"DerivativeState", [](IKSDocumentType15* t) { return t->put_DerivativeState(16); }},
      {"RevisionBehaviourOnReplace", [](IKSDocumentType15* t) { return t->put_RevisionBehaviourOnReplace(1); }},
      {"IncreaseVersionOnInitialSubmit",
       [](IKSDocumentType15* t) { return t->put_IncreaseVersionOnInitialSubmit(VARIANT_TRUE); }},
      {"IncreaseVersionOnInitialReleaseFromWorkArea",
       [](IKSDocumentType15* t) { return t->put_IncreaseVersionOnInitialReleaseFromWorkArea(VARIANT_TRUE); }},
      {"RestoredState", [](IKSDocumentType15* t) { return t->put_RestoredState(16); }},
      {"WorkflowKind", [](IKSDocumentType15* t) { return t->put_WorkflowKind(1); }},
      {"ConfigKeywords", [](IKSDocumentType15* t) { return t->put_ConfigKeywords(BStr(u"kept")); }},
      {"ExcludeHardToReadChars", [](IKSDocumentType15* t) { return t->put_ExcludeHardToReadChars(VARIANT_TRUE); }},
      {"HybridFileNamePostfix", [](IKSDocumentType15* t) { return t->put_HybridFileNamePostfix(BStr(u"_p")); }},
      {"MultipleLayoutTitleBlockSupport",
       [](IKSDocumentType15* t) { return t->put_MultipleLayoutTitleBlockSupport(VARIANT_TRUE); }},
      {"DefaultConcurrentEngineeringOption",
       [](IKSDocumentType15* t) { return t->put_DefaultConcurrentEngineeringOption(2); }},
      {"DisplayName", [](IKSDocumentType15* t) { return t->put_DisplayName(BStr(u"Plan")); }},
      {"Name", [](IKSDocumentType15* t) { return t->put_Name(BStr(u"Plan")); }},
      {"ExtensionMapping", [](IKSDocumentType15* t) { return t->putref_ExtensionMapping(nullptr); }},
      {"WorkflowDefinitionA", [](IKSDocumentType15* t) { return t->putref_WorkflowDefinitionA(nullptr); }},
      {"WorkflowDefinitionB", [](IKSDocumentType15* t) { return t->putref_WorkflowDefinitionB(nullptr); }},
      {"DefaultWorkflowState", [](IKSDocumentType15* t) { return t->putref_DefaultWorkflowState(nullptr); }},
      {"VersioningScript", [](IKSDocumentType15* t) { return t->put_VersioningScript(BStr(kScript)); }},
      {"NewDocumentTemplate",
       [](IKSDocumentType15* t) {
         ComPtr<IDispatch> made;
         return t->NewDocumentTemplate(BStr(u"Memo"), &made);
       }},
  };
  // What the type shows: its settings, names, script and templates.
  const auto read = [](IKSDocumentType15* t) {
    std::u16string text;
    LONG value = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    for (HRESULT (IKSDocumentType15::*get)(LONG*) :
         {&IKSDocumentType15::get_VersionMoment, &IKSDocumentType15::get_VersionNumberSystem,
          &IKSDocumentType15::get_WizardFlags, &IKSDocumentType15::get_WorkflowControlFlags,
          &IKSDocumentType15::get_TitleBlockUpdateFlags, &IKSDocumentType15::get_DefaultDuplicationRules,
          &IKSDocumentType15::get_Availability, &IKSDocumentType15::get_DerivativeState,
          &IKSDocumentType15::get_RevisionBehaviourOnReplace, &IKSDocumentType15::get_RestoredState,
          &IKSDocumentType15::get_WorkflowKind, &IKSDocumentType15::get_DefaultConcurrentEngineeringOption}) {
      EXPECT_EQ(S_OK, (t->*get)(&value));
      text += std::u16string(Utf8ToWide(std::to_string(value))) + u"|";
    }
    for (HRESULT (IKSDocumentType15::*get)(VARIANT_BOOL*) :
         {&IKSDocumentType15::get_IncreaseRevisionOnQuickChange, &IKSDocumentType15::get_IsHybridDocumentType,
          &IKSDocumentType15::get_IncreaseVersionOnInitialSubmit,
          &IKSDocumentType15::get_IncreaseVersionOnInitialReleaseFromWorkArea,
          &IKSDocumentType15::get_ExcludeHardToReadChars, &IKSDocumentType15::get_MultipleLayoutTitleBlockSupport}) {
      EXPECT_EQ(S_OK, (t->*get)(&flag));
      text += flag ? u"1|" : u"0|";
    }
    EXPECT_EQ(S_OK, t->get_Numbering(1, &value));
    EXPECT_EQ(S_OK, t->get_BlankFirstVersion(1, &flag));
    text += std::u16string(Utf8ToWide(std::to_string(value))) + (flag ? u"1|" : u"0|");
    for (HRESULT (IKSDocumentType15::*get)(BSTR*) :
         {&IKSDocumentType15::get_VersionSeparator, &IKSDocumentType15::get_BlankCode,
          &IKSDocumentType15::get_Description, &IKSDocumentType15::get_ConfigKeywords,
          &IKSDocumentType15::get_HybridFileNamePostfix, &IKSDocumentType15::get_DisplayName,
          &IKSDocumentType15::get_Name, &IKSDocumentType15::get_VersioningScript}) {
      BStr read;
      EXPECT_EQ(S_OK, (t->*get)(&read));
      text += Str(read.Get()) + u"|";
    }
    ComPtr<IDispatch> templates;
    EXPECT_EQ(S_OK, t->get_DocumentTemplates(&templates));
    LONG count = -1;
    if (templates) As<IKSTableViewCollection>(templates.Get(), IID_IKSTableViewCollection)->get_Count(&count);
    return text + Utf8ToWide(std::to_string(count));
  };
  ExpectOnlyAliceWrites<IKSDocumentType15>(typeId, IID_IKSDocumentType15, rows, read);

  // A template of the type is the type's: its names, settings and content alike.
  using TemplateRow = std::pair<const char*, std::function<HRESULT(IKSDocumentTemplate3*)>>;
  const std::vector<TemplateRow> templateRows = {
      {"DisplayName", [](IKSDocumentTemplate3* t) { return t->put_DisplayName(BStr(u"Note")); }},
      {"DefaultExtension", [](IKSDocumentTemplate3* t) { return t->put_DefaultExtension(BStr(u"txt")); }},
      {"Size", [](IKSDocumentTemplate3* t) { return t->put_Size(12); }},
      {"Modified", [](IKSDocumentTemplate3* t) { return t->put_Modified(1000.0); }},
      {"Description", [](IKSDocumentTemplate3* t) { return t->put_Description(BStr(u"changed")); }},
      {"WritableContentStream",
       [](IKSDocumentTemplate3* t) {
         ComPtr<IUnknown> stream;
         return t->get_WritableContentStream(&stream);
       }},
  };
  const auto readTemplate = [](IKSDocumentTemplate3* t) {
    BStr name, extension, description;
    LONG size = 0;
    DATE modified = 0;
    EXPECT_EQ(S_OK, t->get_DisplayName(&name));
    EXPECT_EQ(S_OK, t->get_DefaultExtension(&extension));
    EXPECT_EQ(S_OK, t->get_Description(&description));
    EXPECT_EQ(S_OK, t->get_Size(&size));
    EXPECT_EQ(S_OK, t->get_Modified(&modified));
    return Str(name.Get()) + u"|" + Str(extension.Get()) + u"|" + Str(description.Get()) + u"|" +
           Utf8ToWide(std::to_string(size) + "|" + std::to_string(modified));
  };
  ExpectOnlyAliceWrites<IKSDocumentTemplate3>(templateId, IID_IKSDocumentTemplate3, templateRows, readTemplate);
}

// A workflow definition is the vault's configuration too: bob is refused its names and settings, the editor's
// data, new states and transitions, and the data of the items of its states' list and of a state's privileges'
// list, and the definition stays as it was; alice's same writes are taken.
TEST_F(DocumentTypesTest, EveryWriteOfAWorkflowDefinitionIsRefusedToWhoMayNotChangeTheConfiguration) {
  GUID definitionId{};
  {
    CKSError creator;
    ComPtr<IKSObject> object = NewObject(u"KSWorkflowDef", nullptr), store = MetaStoreObject(section_.Get());
    ComPtr<IKSWorkflowDef> definition;
    ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, object.Get(), store.Get(), u"Review",
                                                   &definition)) << Text();
    ASSERT_EQ(S_OK, store->AddRelation(nullptr, object.Get(), kKsDefinitionEnvironmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, object->GetID(&definitionId));
    ComPtr<IKSWorkflowState> start, draft;
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Start"), 1, &start)) << Text();
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Draft"), 0, &draft)) << Text();
    // A privilege the state grants, a row of its privileges' list.
    ComPtr<IKSObject> change;
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(CKSDocumentType::kScriptPrivilege),
                                                   &change)) << Text();
    ASSERT_EQ(S_OK, change->GetTypedObject(&wrapper)) << Text();
    ComPtr<IKSTableViewCollection> privileges;
    ASSERT_EQ(S_OK, draft->get_Privileges(&privileges)) << Text();
    VariantValue item, none;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = wrapper.Detach();
    none.Ptr()->vt = VT_ERROR;
    none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(S_OK, privileges->Add(item.Get(), none.Get(), none.Get(), none.Get())) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(SecureAndLetGo());

  // The definition's state of that name; null when it has none.
  const auto state = [](IKSWorkflowDef* d, const char16_t* name) {
    ComPtr<IKSTableViewCollection> states;
    ComPtr<IKSWorkflowState> found;
    VariantValue key(name), item;
    if (SUCCEEDED(d->get_States(&states)) && SUCCEEDED(states->Item(key.Get(), item.Ptr())) &&
        item.Type() == VT_DISPATCH && item.Get().pdispVal) {
      item.Get().pdispVal->QueryInterface(IID_IKSWorkflowState, reinterpret_cast<void**>(&found));
    }
    return found;
  };
  using Row = std::pair<const char*, std::function<HRESULT(IKSWorkflowDef*)>>;
  const std::vector<Row> rows = {
      {"DisplayName", [](IKSWorkflowDef* d) { return d->put_DisplayName(BStr(u"Approval")); }},
      {"Description", [](IKSWorkflowDef* d) { return d->put_Description(BStr(u"changed")); }},
      {"ManagerOption", [](IKSWorkflowDef* d) { return d->put_ManagerOption(1); }},
      {"GUIData", [](IKSWorkflowDef* d) { return d->put_GUIData(VariantValue(u"layout").Get()); }},
      {"NewState",
       [](IKSWorkflowDef* d) {
         ComPtr<IKSWorkflowState> made;
         return d->NewState(BStr(u"Check"), 0, &made);
       }},
      {"NewTransition",
       [&](IKSWorkflowDef* d) {
         ComPtr<IKSWorkflowTransition> made;
         return d->NewTransition(BStr(u"Begin"), state(d, u"Start").Get(), state(d, u"Draft").Get(), &made);
       }},
      {"StatesItemData",
       [](IKSWorkflowDef* d) {
         ComPtr<IKSTableViewCollection> states;
         HRESULT hr = d->get_States(&states);
         return SUCCEEDED(hr) ? states->SetItemData(VariantValue(u"Draft").Get(), VariantValue(u"note").Get()) : hr;
       }},
      {"StatePrivilegesItemData",
       [&](IKSWorkflowDef* d) {
         ComPtr<IKSWorkflowState> draft = state(d, u"Draft");
         ComPtr<IKSTableViewCollection> privileges;
         HRESULT hr = draft ? draft->get_Privileges(&privileges) : E_UNEXPECTED;
         VariantValue first;
         first.Ptr()->vt = VT_I4;
         first.Ptr()->lVal = 0;
         return SUCCEEDED(hr) ? privileges->SetItemData(first.Get(), VariantValue(u"note").Get()) : hr;
       }},
  };
  const auto read = [](IKSWorkflowDef* d) {
    BStr name, description;
    LONG option = 0;
    VariantValue data;
    ComPtr<IKSTableViewCollection> states, transitions;
    LONG stateCount = -1, transitionCount = -1;
    EXPECT_EQ(S_OK, d->get_DisplayName(&name));
    EXPECT_EQ(S_OK, d->get_Description(&description));
    EXPECT_EQ(S_OK, d->get_ManagerOption(&option));
    EXPECT_EQ(S_OK, d->get_GUIData(data.Ptr()));
    if (SUCCEEDED(d->get_States(&states))) states->get_Count(&stateCount);
    if (SUCCEEDED(d->get_Transitions(&transitions))) transitions->get_Count(&transitionCount);
    return Str(name.Get()) + u"|" + Str(description.Get()) + u"|" +
           (data.Type() == VT_BSTR ? Str(data.Get().bstrVal) : u"-") + u"|" +
           Utf8ToWide(std::to_string(option) + "|" + std::to_string(stateCount) + "|" +
                      std::to_string(transitionCount));
  };
  ExpectOnlyAliceWrites<IKSWorkflowDef>(definitionId, IID_IKSWorkflowDef, rows, read);
}

TEST_F(DocumentTypesTest, TemplatesAreNamedListedOpenedAndHoldContent) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, type->NewDocumentTemplate(BStr(u"Letter"), &made)) << Text();
  ComPtr<IKSDocumentTemplate3> letter = As<IKSDocumentTemplate3>(made.Get(), IID_IKSDocumentTemplate3);
  ASSERT_TRUE(letter);
  ComPtr<IDispatch> twin;
  EXPECT_EQ(KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, type->NewDocumentTemplate(BStr(u"Letter"), &twin));
  ComPtr<IDispatch> unnamed;
  ASSERT_EQ(S_OK, type->NewDocumentTemplate(nullptr, &unnamed)) << Text();
  ComPtr<IKSDocumentTemplate> second = As<IKSDocumentTemplate>(unnamed.Get(), IID_IKSDocumentTemplate);
  BStr display;
  EXPECT_EQ(S_OK, second->get_DisplayName(&display));
  EXPECT_EQ(0u, Str(display.Get()).find(u"New Document Template"));
  EXPECT_EQ(KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, second->put_DisplayName(BStr(u"Letter")));
  EXPECT_EQ(S_FALSE, letter->put_DisplayName(BStr(u"Letter")));

  ComPtr<IDispatch> list;
  ASSERT_EQ(S_OK, type->get_DocumentTemplates(&list)) << Text();
  ComPtr<IKSTableViewCollection> templates = As<IKSTableViewCollection>(list.Get(), IID_IKSTableViewCollection);
  LONG count = 0;
  EXPECT_EQ(S_OK, templates->get_Count(&count));
  EXPECT_EQ(2, count);
  BStr id;
  ASSERT_EQ(S_OK, letter->get_ID(&id));
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, type->GetDocumentTemplate(id.Get(), &opened)) << Text();
  BStr openedName;
  EXPECT_EQ(S_OK, As<IKSDocumentTemplate>(opened.Get(), IID_IKSDocumentTemplate)->get_DisplayName(&openedName));
  EXPECT_EQ(u"Letter", Str(openedName.Get()));

  // Content: none until written, then read back as written.
  ComPtr<IUnknown> stream;
  EXPECT_EQ(KSOM_E_NOSTORAGE, letter->get_ContentStream(&stream));
  ASSERT_EQ(S_OK, letter->get_WritableContentStream(&stream)) << Text();
  const std::string content = "Dear reader,";
  ULONG written = 0;
  ASSERT_EQ(S_OK, As<IStream>(stream.Get(), IID_IStream)->Write(content.data(), content.size(), &written));
  stream.Reset();
  ASSERT_EQ(S_OK, letter->get_ContentStream(&stream)) << Text();
  char buffer[64] = {};
  ULONG read = 0;
  EXPECT_TRUE(SUCCEEDED(As<IStream>(stream.Get(), IID_IStream)->Read(buffer, sizeof buffer, &read)));
  EXPECT_EQ(content, std::string(buffer, read));

  // A modification date of 0 stands for now.
  DATE modified = 0;
  ASSERT_EQ(S_OK, letter->put_Modified(45000.5));
  EXPECT_EQ(S_OK, letter->get_Modified(&modified));
  EXPECT_EQ(45000.5, modified);
  ASSERT_EQ(S_OK, letter->put_Modified(0.0));
  EXPECT_EQ(S_OK, letter->get_Modified(&modified));
  EXPECT_LT(std::fabs(modified - edm::KsNowAsDate()), 1.0);
}

// The type's workflow definitions and default workflow state are single links, replaced and cleared; the hybrid
// flag goes without a mapping to remove.
TEST_F(DocumentTypesTest, WorkflowLinksAreReplacedAndCleared) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, NewType(u"Drawing", type)) << Text();
  ComPtr<IDispatch> definition;
  EXPECT_EQ(S_OK, type->get_WorkflowDefinitionA(&definition)) << Text();
  EXPECT_EQ(nullptr, definition.Get());
  CKSError creator;
  ComPtr<IKSWorkflowDef> first, second;
  ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                 MetaStoreObject(section_.Get()).Get(), u"Review", &first));
  ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                 MetaStoreObject(section_.Get()).Get(), u"Approval", &second));
  const auto nameOfA = [&] {
    ComPtr<IDispatch> held;
    EXPECT_EQ(S_OK, type->get_WorkflowDefinitionA(&held)) << Text();
    BStr name;
    if (held) { EXPECT_EQ(S_OK, As<IKSWorkflowDef>(held.Get(), IID_IKSWorkflowDef)->get_DisplayName(&name)); }
    return Str(name.Get());
  };
  ASSERT_EQ(S_OK, type->putref_WorkflowDefinitionA(first.Get())) << Text();
  EXPECT_EQ(u"Review", nameOfA());
  ASSERT_EQ(S_OK, type->putref_WorkflowDefinitionA(second.Get())) << Text();
  EXPECT_EQ(u"Approval", nameOfA());
  ASSERT_EQ(S_OK, type->putref_WorkflowDefinitionA(nullptr)) << Text();
  EXPECT_EQ(u"", nameOfA());
  ComPtr<IDispatch> kinds;
  EXPECT_EQ(E_INVALIDARG, type->WorkflowDefinitions(3, &kinds));
  ASSERT_EQ(S_OK, type->WorkflowDefinitions(1, &kinds)) << Text();

  ASSERT_EQ(S_OK, type->put_IsHybridDocumentType(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, type->put_IsHybridDocumentType(VARIANT_FALSE)) << Text();
  VARIANT_BOOL hybrid = VARIANT_TRUE;
  EXPECT_EQ(S_OK, type->get_IsHybridDocumentType(&hybrid));
  EXPECT_EQ(VARIANT_FALSE, hybrid);
  ComPtr<IDispatch> mapping;
  EXPECT_EQ(S_OK, type->get_ExtensionMapping(&mapping));
  EXPECT_EQ(nullptr, mapping.Get());
  ComPtr<IDispatch> offering;
  ASSERT_EQ(S_OK, type->get_ExtensionMappings(&offering)) << Text();
  LONG count = -1;
  EXPECT_EQ(S_OK, As<IKSTableViewROCollection>(offering.Get(), IID_IKSTableViewROCollection)->get_Count(&count));
  EXPECT_EQ(0, count);
}

// A workflow state holds a privilege that document types have copies of together with the copy of every type of
// the vault: adding it through the state's privilege list links the copies, removing it unlinks them. A plain
// privilege comes and goes alone.
TEST_F(DocumentTypesTest, AStatesDocumentTypePrivilegeComesAndGoesWithTheCopiesOfEveryType) {
  for (const char16_t* name : {u"Drawing", u"Sketch", u"Plan"}) {
    ComPtr<IKSDocumentType15> type;
    ASSERT_EQ(S_OK, NewType(name, type)) << Text();
  }
  ComPtr<IKSObject> store = MetaStoreObject(section_.Get());
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                            reinterpret_cast<void**>(&security)));
  ComPtr<IKSPrivilege> plain;
  ASSERT_EQ(S_OK, security->CreatePrivilege(BStr(u"TEST_PLAIN"), BStr(u"Plain"), &plain)) << Text();
  const auto privilege = [&](const char16_t* key) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(key), &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text(); }
    return wrapper;
  };
  ComPtr<IDispatch> edit = privilege(u"_DOCUMENT_EDIT");
  LONG aware = 0;
  ASSERT_EQ(S_OK, As<IKSPrivilege2>(edit.Get(), IID_IKSPrivilege2)->get_DocumentTypeAware(&aware));
  ASSERT_EQ(1, aware);

  CKSError creator;
  ComPtr<IKSWorkflowDef> definition;
  ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                 store.Get(), u"Review", &definition)) << Text();
  ComPtr<IKSWorkflowState> state;
  ASSERT_EQ(S_OK, definition->NewState(BStr(u"Check"), 0, &state)) << Text();
  ComPtr<IKSTableViewCollection> privileges;
  ASSERT_EQ(S_OK, state->get_Privileges(&privileges)) << Text();
  VariantValue none;
  none.Ptr()->vt = VT_ERROR;
  none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  const auto add = [&](IDispatch* item) {
    VariantValue added;
    added.Ptr()->vt = VT_DISPATCH;
    added.Ptr()->pdispVal = item;
    item->AddRef();
    return privileges->Add(added.Get(), none.Get(), none.Get(), none.Get());
  };
  const auto held = [&] {
    LONG count = -1;
    EXPECT_EQ(S_OK, PersistentOf(state.Get())->GetChildCount(kKsRoleGrantLink, &count));
    return count;
  };
  const auto holds = [&](const char16_t* key) {
    LONG found = 0;
    EXPECT_EQ(S_OK, PersistentOf(state.Get())->HasChildWithInternalName(kKsRoleGrantLink, BStr(key), 0, nullptr,
                                                                        &found));
    return found != 0;
  };
  LONG types = 0;
  ASSERT_EQ(S_OK, store->GetChildCount(kKsDocumentTypesLink, &types));
  ComPtr<IDispatch> plainWrapper;
  ASSERT_EQ(S_OK, plain->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&plainWrapper)));
  ASSERT_EQ(S_OK, add(plainWrapper.Get())) << Text();
  EXPECT_EQ(1, held());
  ASSERT_EQ(S_OK, add(edit.Get())) << Text();
  EXPECT_EQ(2 + types, held());
  LONG listed = -1;
  ASSERT_EQ(S_OK, privileges->get_Count(&listed));
  EXPECT_EQ(2 + types, listed);  // the list shows the copies too
  for (const char16_t* key : {u"_DOCUMENT_EDIT", u"_DOCUMENT_EDIT_Drawing", u"_DOCUMENT_EDIT_Sketch",
                              u"_DOCUMENT_EDIT_Plan", u"TEST_PLAIN"}) {
    EXPECT_TRUE(holds(key)) << WideToUtf8(key);
  }
  LONG position = -1;
  ASSERT_EQ(S_OK, privileges->IndexOf(VariantValue(u"_DOCUMENT_EDIT").Get(), &position)) << Text();
  ASSERT_EQ(S_OK, privileges->Remove(VariantValue(position).Get())) << Text();
  EXPECT_EQ(1, held());
  ASSERT_EQ(S_OK, privileges->get_Count(&listed));
  EXPECT_EQ(1, listed);
  EXPECT_TRUE(holds(u"TEST_PLAIN"));
}

// The states and transitions of both kinds of workflow are property sources: the definitions their conditions
// can test, of documents for a document workflow and of folders for a project workflow.
TEST_F(DocumentTypesTest, WorkflowStatesAndTransitionsListWhatTheirConditionsTest) {
  // The environment is the meta store's host, named by its class ID and served in this apartment.
  EdmRegistrationClasses served;
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  OLECHAR clsid[40];
  ASSERT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
  ASSERT_EQ(S_OK, metaStore->put_HostProgID(BStr(clsid))) << Text();
  CKSError error;
  ComPtr<IKSEDMEnvironment> environment;
  ASSERT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section_.Get(), &environment)) << Text();
  const auto count = [](IDispatch* view) {
    LONG n = -1;
    ComPtr<IKSTableViewCollectionBase> items = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&n)); }
    return n;
  };
  ComPtr<IDispatch> documents, folders;
  ASSERT_EQ(S_OK, environment->get_DocumentTypePropertyDefsTableView(&documents)) << Text();
  ASSERT_EQ(S_OK, environment->get_FolderTypePropertyDefsTableView(&folders)) << Text();
  ASSERT_NE(count(documents.Get()), count(folders.Get()));

  ComPtr<IKSObject> store = MetaStoreObject(section_.Get());
  CKSError creator;
  ComPtr<IKSWorkflowDef> definition;
  ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                 store.Get(), u"Review", &definition)) << Text();
  ComPtr<IKSWorkflowState> draft, check;
  ASSERT_EQ(S_OK, definition->NewState(BStr(u"Draft"), 0, &draft)) << Text();
  ASSERT_EQ(S_OK, definition->NewState(BStr(u"Check"), 0, &check)) << Text();
  ComPtr<IKSWorkflowTransition> submit;
  ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Submit"), draft.Get(), check.Get(), &submit)) << Text();
  ComPtr<IICProjectDefinition> project;
  ASSERT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator, nullptr,
                                                       NewObject(u"ICProjectDefinition", nullptr).Get(), store.Get(),
                                                       u"Bridge", &project)) << Text();
  ComPtr<IICProjectWorkflowDef> projectFlow;
  ASSERT_EQ(S_OK, project->get_WorkflowDef(&projectFlow)) << Text();
  ComPtr<IICProjectWorkflowState> build, ship;
  ASSERT_EQ(S_OK, projectFlow->NewState(BStr(u"Build"), 0, &build)) << Text();
  ASSERT_EQ(S_OK, projectFlow->NewState(BStr(u"Ship"), 0, &ship)) << Text();
  ComPtr<IICProjectWorkflowTransition> deliver;
  ASSERT_EQ(S_OK, projectFlow->NewTransition(BStr(u"Deliver"), build.Get(), ship.Get(), &deliver)) << Text();

  const std::tuple<const char*, IUnknown*, IDispatch*> cases[] = {
      {"document state", draft.Get(), documents.Get()},
      {"document transition", submit.Get(), documents.Get()},
      {"project state", build.Get(), folders.Get()},
      {"project transition", deliver.Get(), folders.Get()}};
  for (const auto& [what, object, expected] : cases) {
    SCOPED_TRACE(what);
    ComPtr<IKSPropertySource> source = As<IKSPropertySource>(object, IID_IKSPropertySource);
    ASSERT_TRUE(source);
    ComPtr<IDispatch> listed;
    ASSERT_EQ(S_OK, source->GetPropertyDefs(&listed)) << Text();
    EXPECT_EQ(count(expected), count(listed.Get()));
    EXPECT_EQ(E_POINTER, source->GetPropertyDefs(nullptr));
  }
  // An unbound state or transition has nothing to list.
  ComPtr<IKSWorkflowState> unbound;
  ASSERT_EQ(S_OK, edm::CKSWorkflowState::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IDispatch> listed;
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATENOTINITIALIZED,
            As<IKSPropertySource>(unbound.Get(), IID_IKSPropertySource)->GetPropertyDefs(&listed));
}

TEST_F(DocumentTypesTest, UnboundObjectsAnswerTheirOwnErrors) {
  ComPtr<IKSDocumentType15> type;
  ASSERT_EQ(S_OK, CKSDocumentType::CreateObject(nullptr, &type));
  BStr text;
  LONG value = 0;
  ComPtr<IDispatch> object;
  EXPECT_EQ(KSEDM_E_DOCUMENTTYPENOTINITIALIZED, type->get_Name(&text));
  EXPECT_EQ(KSEDM_E_DOCUMENTTYPENOTINITIALIZED, type->put_VersioningScript(BStr(kScript)));
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATENOTINITIALIZED, type->get_WorkflowDefinitionA(&object));
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, type->get_WorkflowKind(&value));
  EXPECT_EQ(E_UNEXPECTED, type->get_DefaultDuplicationRules(&value));
  ComPtr<IKSDocumentTemplate> unboundTemplate;
  ASSERT_EQ(S_OK, CKSDocumentTemplate::CreateInstanceDirect(nullptr, &unboundTemplate));
  ComPtr<IUnknown> stream;
  EXPECT_EQ(KSEDM_E_DOCTEMPLATENOTINITIALIZED, unboundTemplate->get_ContentStream(&stream));
  EXPECT_EQ(KSEDM_E_DOCTEMPLATENOTINITIALIZED, unboundTemplate->get_Name(&text));
}

// ---- A document's type change

class DocumentTypeChange : public DocumentTypesTest {
 protected:
  static ComPtr<IKSDocument17> DocumentOf(IKSObject* object) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    return As<IKSDocument17>(document.Get(), IID_IKSDocument17);
  }
  static std::u16string ClassOf(IKSObject* object) {
    ComPtr<IKSClass> cls;
    BStr name;
    EXPECT_EQ(S_OK, object->GetClass(&cls)) << Text();
    if (cls) { EXPECT_EQ(S_OK, cls->get_InternalName(&name)) << Text(); }
    return Str(name.Get());
  }
  static LONG Kind(IKSObject* object) {
    VariantValue value;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(object, IID_IKSExtendedObject)
                        ->GetAttribute(BStr(u"KSDocumentPropertySet._ISHYBRID").Get(), value.Ptr()))
        << Text();
    return value.Type() == VT_I4 ? value.Get().lVal : -1;
  }
  static void StoreKind(IKSObject* object, LONG kind) {
    ASSERT_EQ(S_OK, As<IKSExtendedObject>(object, IID_IKSExtendedObject)
                        ->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._ISHYBRID").Get(), VariantValue(kind).Get()))
        << Text();
  }
  static ComPtr<IDispatch> Dispatch(IUnknown* type) { return As<IDispatch>(type, IID_IDispatch); }
};

// The document's object takes the new type's class and the hybrid kind the type gives, and keeps them once
// committed.
TEST_F(DocumentTypeChange, ADocumentTakesTheNewTypesClassAndHybridKind) {
  ComPtr<IKSDocumentType15> sheet, assembly;
  ASSERT_EQ(S_OK, NewType(u"Sheet", sheet)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Assembly", assembly)) << Text();
  ASSERT_EQ(S_OK, assembly->put_IsHybridDocumentType(VARIANT_TRUE)) << Text();
  const struct {
    const char* what;
    LONG storedKind;  // -1: none
    IKSDocumentType15* type;
    const char16_t* className;
    LONG kind;
  } cases[] = {{"plain to plain", -1, sheet.Get(), u"Sheet", 0},
               {"plain to hybrid", -1, assembly.Get(), u"Assembly", 1},
               {"main document without parts to plain", 1, sheet.Get(), u"Sheet", 0},
               {"main document to hybrid", 1, assembly.Get(), u"Assembly", 1}};
  std::vector<GUID> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> object = DocumentIn(rootFolder_.Get(), Utf8ToWide(c.what).c_str());
    ASSERT_TRUE(object);
    if (c.storedKind >= 0) { ASSERT_NO_FATAL_FAILURE(StoreKind(object.Get(), c.storedKind)); }
    ASSERT_EQ(S_OK, DocumentOf(object.Get())->ChangeDocumentType(Dispatch(c.type).Get())) << Text();
    EXPECT_EQ(c.className, ClassOf(object.Get()));
    EXPECT_EQ(c.kind, Kind(object.Get()));
    GUID id{};
    ASSERT_EQ(S_OK, object->GetID(&id));
    ids.push_back(id);
  }
  sheet.Reset();
  assembly.Reset();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(ids[i], &object)) << Text();
    EXPECT_EQ(cases[i].className, ClassOf(object.Get()));
    EXPECT_EQ(cases[i].kind, Kind(object.Get()));
  }
}

// A change whose last step fails (the type's class link leads to an object that is no class) revokes the
// section's transaction: the document keeps its class and the hybrid kind written before.
TEST_F(DocumentTypeChange, AChangeThatFailsPartwayLeavesTheDocumentAsItWas) {
  GUID id{}, typeId{};
  {
    ComPtr<IKSObject> object = DocumentIn(rootFolder_.Get(), u"Spec");
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->GetID(&id));
    ComPtr<IKSDocumentType15> broken;
    ASSERT_EQ(S_OK, NewType(u"Broken", broken, &typeId)) << Text();
    ASSERT_EQ(S_OK, broken->put_IsHybridDocumentType(VARIANT_TRUE)) << Text();
    ComPtr<IKSObject> typeObject, cls;
    ASSERT_EQ(S_OK, section_->OpenObject(typeId, &typeObject)) << Text();
    ASSERT_EQ(S_OK, typeObject->GetUniqueChild(kKsDocumentClassLink, &cls)) << Text();
    ASSERT_EQ(S_OK, typeObject->RemoveChild(cls.Get(), kKsDocumentClassLink)) << Text();
    ASSERT_EQ(S_OK, typeObject->AddRelation(nullptr, object.Get(), kKsDocumentClassLink, 0)) << Text();
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  {
    ComPtr<IKSObject> object, typeObject;
    ASSERT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(typeId, &typeObject)) << Text();
    ComPtr<IDispatch> type;
    ASSERT_EQ(S_OK, typeObject->GetTypedObject(&type)) << Text();
    EXPECT_EQ(E_INVALIDARG, DocumentOf(object.Get())->ChangeDocumentType(type.Get())) << Text();
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  }
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
  EXPECT_EQ(u"KSDocument", ClassOf(object.Get()));
  EXPECT_EQ(-1, Kind(object.Get())) << "the kind written before the failure is gone";
}

}  // namespace
