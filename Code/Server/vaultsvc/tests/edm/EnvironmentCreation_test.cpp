// Creating configuration objects through the environment of a vault with the document model's schema: each kind
// linked under the environment with the privileges that belong to it, the workflow states' per-type privileges,
// the meta store's own items, the kinds not offered yet, the argument checks, an account without the right to
// change the configuration, and a creation that fails halfway leaving nothing behind.
#include "AccountsTestSupport.h"
#include "CKSDocumentType.h"
#include "CKSEDMEnvironment.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "KsEdmCodes.h"
#include "KsSectionEnvironment.h"
#include "KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using edm::CKSEDMEnvironment;

template <class T>
ComPtr<T> As(IUnknown* object, REFIID iid) {
  ComPtr<T> typed;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&typed));
  return typed;
}

class EnvironmentCreation : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    Register(&CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    edm::KsRegisterWorkflowClasses(cookies_);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    OLECHAR clsid[40];
    ASSERT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
    ASSERT_EQ(S_OK, metaStore->put_HostProgID(BStr(clsid))) << Text();
    environment_ = EnvironmentOf(section_.Get());
    ASSERT_TRUE(environment_);
    root_ = EnvironmentObject(section_.Get());
    ASSERT_TRUE(root_);
  }
  void TearDown() override {
    environment_.Reset();
    root_.Reset();
    edm::KsRevokeWorkflowClasses(cookies_);
    for (DWORD cookie : own_) CoRevokeClassObject(cookie);
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(accountsCookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    own_.push_back(cookie);
  }
  static ComPtr<IKSEDMEnvironment16> EnvironmentOf(IKSSection* section) {
    CKSError error;
    ComPtr<IKSEDMEnvironment> environment;
    EXPECT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section, &environment)) << Text();
    return As<IKSEDMEnvironment16>(environment.Get(), IID_IKSEDMEnvironment16);
  }
  // The environment's persistent object: the meta store's.
  static ComPtr<IKSObject> EnvironmentObject(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(metaStore.Get(), IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    if (persist) EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  static ComPtr<IKSObject> Child(IKSObject* parent, REFGUID link, const std::u16string& name) {
    ComPtr<IKSObject> child;
    const HRESULT hr = parent->FindChildByInternalName(link, BStr(name.c_str()), &child);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? child : nullptr;
  }
  bool HasPrivilege(const std::u16string& key) { return Child(root_.Get(), kKsPrivilegesLink, key) != nullptr; }
  static bool Holds(IKSObject* holder, const std::u16string& key) {
    return Child(holder, kKsRoleGrantLink, key) != nullptr;
  }
  ComPtr<IKSRoleBasedSecurityDefinition> Security(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    return As<IKSRoleBasedSecurityDefinition>(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition);
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IUnknown> persistent;
    EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, model, &persistent));
    return As<IKSObject>(persistent.Get(), IID_IKSObject);
  }
  ComPtr<IKSObject> NewRole(const char16_t* name) {
    ComPtr<IKSUserRole> role;
    EXPECT_EQ(S_OK, Security(section_.Get())->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
    return role ? PersistentOf(role.Get()) : nullptr;
  }
  // Ends the fixture's section; its work is committed when commit is set.
  void EndSection(bool commit) {
    if (commit) ASSERT_EQ(S_OK, section_->Commit()) << Text();
    environment_.Reset();
    root_.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void Reopen() {
    ASSERT_NO_FATAL_FAILURE(Open());
    environment_ = EnvironmentOf(section_.Get());
    root_ = EnvironmentObject(section_.Get());
  }
  // Alice and bob may open and edit the vault's objects (their descriptors); by the roles assigned at the vault's
  // configuration root only alice may change the configuration. Committed; the accounts' user database in place of
  // the vault's own.
  void SecureForAccounts() {
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    for (IKSObject* object : {root.Get(), root_.Get()}) {
      ASSERT_EQ(S_OK, As<IKSObjectSecurity>(object, IID_IKSObjectSecurity)
                          ->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    }
    ComPtr<IKSObject> change = Child(root_.Get(), kKsPrivilegesLink, CKSEDMEnvironment::kConfigurationPrivilege);
    ASSERT_TRUE(change);
    ComPtr<IKSClass> storeClass;
    ASSERT_EQ(S_OK, root_->GetClass(&storeClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(storeClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(root_.Get(), IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &accountsCookie_));
    ComPtr<IKSSection> aliceSection = SectionOf(kTestAlice);
    ASSERT_TRUE(aliceSection);
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [name, who, grants] : {std::tuple{u"Administrators", u"alice", true},
                                     std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> role;
      ASSERT_EQ(S_OK, Security(section_.Get())->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
      if (grants) {
        ASSERT_EQ(S_OK, PersistentOf(role.Get())->AddRelation(nullptr, change.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(role.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
  }
  ComPtr<IKSSection> SectionOf(uid_t uid) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }

  std::vector<DWORD> cookies_, own_;
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD accountsCookie_ = 0;
  ComPtr<IKSEDMEnvironment16> environment_;
  ComPtr<IKSObject> root_;  // the environment's persistent object
};

using Creation = std::function<HRESULT(IKSEDMEnvironment16*, BSTR, IDispatch**)>;

struct BuiltKind {
  const char* what;
  Creation create;
  GUID link;
  std::vector<std::u16string> privileges;  // keys before the object's name is joined to them
  HRESULT duplicate;
};

std::vector<BuiltKind> BuiltKinds() {
  return {
      {"document type", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewDocumentType(n, o); },
       kKsDocumentTypesLink, {u"_DOCUMENT_EDIT", u"_DOCUMENT_TYPE_CREATE"}, KSEDM_E_DOCUMENTTYPEALREADYEXISTS},
      {"workflow definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewWorkflowDef(n, o); },
       kKsDefinitionEnvironmentLink,
       {u"_CONFIGURABLE_WORKFLOW_REASSIGN", u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN",
        u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT"},
       KSEDM_E_WORKFLOWDEFALREADYEXISTS},
      {"project definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewICProjectDefinition(n, o); },
       kKsProjectDefinitionEnvironmentLink, {u"_PROJECT_WORKFLOW_REROUTE_WITHIN"},
       KSEDM_E_PROJECTDEFINITIONALREADYEXISTS},
  };
}

TEST_F(EnvironmentCreation, EachKindIsLinkedUnderTheEnvironmentWithItsPrivileges) {
  ComPtr<IKSObject> role = NewRole(u"Editors");
  ASSERT_TRUE(role);
  for (const BuiltKind& kind : BuiltKinds()) {
    SCOPED_TRACE(kind.what);
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, kind.create(environment_.Get(), BStr(u"Plant"), &made)) << Text();
    ASSERT_TRUE(made);
    ComPtr<IKSObject> object = Child(root_.Get(), kind.link, u"Plant");
    ASSERT_TRUE(object);
    EXPECT_EQ(PersistentOf(made.Get()).Get(), object.Get());
    for (const std::u16string& key : kind.privileges) {
      EXPECT_TRUE(HasPrivilege(key + u"_Plant")) << WideToUtf8(key);
    }
  }
  // The definitions' privileges are granted to every role; a document type's copies are granted by the workflow
  // states (below), not to roles.
  EXPECT_TRUE(Holds(role.Get(), u"_CONFIGURABLE_WORKFLOW_REASSIGN_Plant"));
  EXPECT_TRUE(Holds(role.Get(), u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Plant"));
  EXPECT_FALSE(Holds(role.Get(), u"_DOCUMENT_EDIT_Plant"));
  role.Reset();  // the section ends with its last object
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  for (const BuiltKind& kind : BuiltKinds()) EXPECT_TRUE(Child(root_.Get(), kind.link, u"Plant")) << kind.what;
}

TEST_F(EnvironmentCreation, ANameInUseIsRefusedAndTheTransactionKeepsNothingOfIt) {
  for (const BuiltKind& kind : BuiltKinds()) {
    SCOPED_TRACE(kind.what);
    {
      ComPtr<IDispatch> made;  // let go before the section ends
      ASSERT_EQ(S_OK, kind.create(environment_.Get(), BStr(u"Plant"), &made)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ComPtr<IDispatch> twin;
    EXPECT_EQ(kind.duplicate, kind.create(environment_.Get(), BStr(u"Plant"), &twin));
    EXPECT_FALSE(twin);
    // The new object was made before its name was refused: the transaction is revoked rather than keep it.
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
    ASSERT_NO_FATAL_FAILURE(EndSection(false));
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

// A workflow state that grants a document privilege grants the new type's copy of it as well.
TEST_F(EnvironmentCreation, ANewDocumentTypesPrivilegesFollowTheWorkflowStates) {
  ComPtr<IDispatch> definition;
  ASSERT_EQ(S_OK, environment_->NewWorkflowDef(BStr(u"Review"), &definition)) << Text();
  ComPtr<IKSObject> state = NewObject(u"KSWorkflowState", u"Checking");
  ASSERT_TRUE(state);
  ASSERT_EQ(S_OK, PersistentOf(definition.Get())->AddRelation(nullptr, state.Get(), kKsStateDefinitionLink, 1))
      << Text();
  ComPtr<IKSObject> edit = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT");
  ASSERT_TRUE(edit);
  ASSERT_EQ(S_OK, state->AddRelation(nullptr, edit.Get(), kKsRoleGrantLink, 0)) << Text();

  ComPtr<IDispatch> type;
  ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(u"Drawing"), &type)) << Text();
  EXPECT_TRUE(Holds(state.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_FALSE(Holds(state.Get(), u"_DOCUMENT_VIEWCONTENT_Drawing"));
  // Revoking takes the copies away again and leaves the plain privilege.
  ComPtr<IUnknown> typeObject = PersistentOf(type.Get());
  ASSERT_EQ(S_OK, static_cast<CKSEDMEnvironment*>(environment_.Get())->GrantDocumentTypePrivileges(0, typeObject.Get()))
      << Text();
  EXPECT_FALSE(Holds(state.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_TRUE(Holds(state.Get(), u"_DOCUMENT_EDIT"));
  EXPECT_EQ(E_INVALIDARG, static_cast<CKSEDMEnvironment*>(environment_.Get())->GrantDocumentTypePrivileges(1, nullptr));
}

TEST_F(EnvironmentCreation, TheMetaStoreMakesItsOwnItemsWithMadeNamesWhenNoneIsGiven) {
  ComPtr<IDispatch> set;
  ASSERT_EQ(S_OK, environment_->NewPropertySet(BStr(u""), &set)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, As<IKSPropertySet>(set.Get(), IID_IKSPropertySet)->get_InternalName(&name)) << Text();
  EXPECT_EQ(0u, name.View().find(u"PropertySet_")) << WideToUtf8(std::u16string(name.View()));
  EXPECT_GT(name.Length(), 12u);
  ComPtr<IDispatch> named, twin;
  ASSERT_EQ(S_OK, environment_->NewPropertySet(BStr(u"Plant"), &named)) << Text();
  EXPECT_TRUE(FAILED(environment_->NewPropertySet(BStr(u"Plant"), &twin)));
  EXPECT_FALSE(twin);

  ComPtr<IDispatch> logic, logicTwin, ui, list;
  ASSERT_EQ(S_OK, environment_->NewLogicExtension(BStr(u"Plant.Logic"), &logic)) << Text();
  EXPECT_EQ(KSOM_E_KSLOGICEXTENSIONEXISTS, environment_->NewLogicExtension(BStr(u"Plant.Logic"), &logicTwin));
  ASSERT_EQ(S_OK, environment_->NewUIExtension(nullptr, &ui)) << Text();
  ASSERT_EQ(S_OK, environment_->NewLookupList(BStr(u"Colours"), &list)) << Text();
  EXPECT_TRUE(list);
  EXPECT_EQ(KSOM_E_LOOKUPLISTALREADYEXISTS, environment_->NewLookupList(BStr(u"Colours"), &list));
  // Nothing of these is revoked: the section commits.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentCreation, ArgumentsAreCheckedFirstAndKindsNotOfferedYetChangeNothing) {
  using Call = HRESULT (IKSEDMEnvironment16::*)(BSTR, IDispatch**);
  const struct {
    const char* what;
    Call call;
    HRESULT nullOut;
  } kinds[] = {
      {"document type", &IKSEDMEnvironment16::NewDocumentType, E_POINTER},
      {"workflow definition", &IKSEDMEnvironment16::NewWorkflowDef, E_POINTER},
      {"project definition", &IKSEDMEnvironment16::NewICProjectDefinition, E_POINTER},
      {"reference type", &IKSEDMEnvironment16::NewDocRefType, E_INVALIDARG},
      {"folder type", &IKSEDMEnvironment16::NewFolderType, E_POINTER},
      {"extension mapping", &IKSEDMEnvironment16::NewExtensionMapping, E_INVALIDARG},
      {"navigation view", &IKSEDMEnvironment16::NewNavigationView, E_POINTER},
      {"property-definition collection", &IKSEDMEnvironment16::NewStoredPropertyDefCollection, E_INVALIDARG},
      {"stored search query", &IKSEDMEnvironment16::NewStoredSearchQuery, E_INVALIDARG},
      {"shared search query", &IKSEDMEnvironment16::NewGlobalSearchQuery, E_POINTER},
      {"report", &IKSEDMEnvironment16::NewReport, E_POINTER},
      {"work-area template", &IKSEDMEnvironment16::NewWorkPackageTemplate, E_INVALIDARG},
      {"folder search query", &IKSEDMEnvironment16::NewStoredFolderSearchQuery, E_POINTER},
      {"property set", &IKSEDMEnvironment16::NewPropertySet, E_INVALIDARG},
      {"logic extension", &IKSEDMEnvironment16::NewLogicExtension, E_INVALIDARG},
      {"user-interface extension", &IKSEDMEnvironment16::NewUIExtension, E_INVALIDARG},
  };
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    EXPECT_EQ(kind.nullOut, (unbound.Get()->*kind.call)(BStr(u"Plant"), nullptr));
    IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, (unbound.Get()->*kind.call)(BStr(u"Plant"), &poisoned));
    EXPECT_EQ(nullptr, poisoned);
  }
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_INVALIDARG, environment_->NewExtensionMapping(nullptr, &poisoned));
  EXPECT_EQ(nullptr, poisoned);
  // The kinds whose model classes are not in the server: E_NOTIMPL with error information, and nothing made.
  for (Call call : {&IKSEDMEnvironment16::NewDocRefType, &IKSEDMEnvironment16::NewFolderType,
                    &IKSEDMEnvironment16::NewExtensionMapping, &IKSEDMEnvironment16::NewNavigationView,
                    &IKSEDMEnvironment16::NewStoredPropertyDefCollection, &IKSEDMEnvironment16::NewStoredSearchQuery,
                    &IKSEDMEnvironment16::NewGlobalSearchQuery, &IKSEDMEnvironment16::NewReport,
                    &IKSEDMEnvironment16::NewWorkPackageTemplate,
                    &IKSEDMEnvironment16::NewStoredFolderSearchQuery}) {
    SetErrorInfo(0, nullptr);
    ComPtr<IDispatch> made;
    EXPECT_EQ(E_NOTIMPL, (environment_.Get()->*call)(BStr(u"Plant"), &made));
    EXPECT_FALSE(made);
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(S_OK, GetErrorInfo(0, &info));
  }
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentCreation, OnlyAnAccountThatMayChangeTheConfigurationCreates) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  for (auto [uid, expected] : {std::tuple{kTestBob, E_ACCESSDENIED}, std::tuple{kTestAlice, S_OK}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    ComPtr<IDispatch> type, definition, set;
    EXPECT_EQ(expected, environment->NewDocumentType(BStr(u"Drawing"), &type)) << uid;
    EXPECT_EQ(expected, environment->NewWorkflowDef(BStr(u"Review"), &definition)) << uid;
    EXPECT_EQ(expected, environment->NewPropertySet(BStr(u"Plant"), &set)) << uid;
    // A refusal comes before anything is made: the section commits what it has.
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    ComPtr<IKSObject> root = EnvironmentObject(section.Get());
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsDocumentTypesLink, u"Drawing") != nullptr);
  }
}

// A definition whose privilege cannot be made after it was linked: the transaction keeps none of it.
TEST_F(EnvironmentCreation, ACreationThatFailsHalfwayLeavesNothingBehind) {
  // Something that is no privilege already holds the key the new definition's first privilege takes.
  {
    ComPtr<IKSObject> squatter = NewObject(u"KSFolder", nullptr);
    ASSERT_TRUE(squatter);
    ASSERT_EQ(S_OK, squatter->PutInternalName(BStr(u"_CONFIGURABLE_WORKFLOW_REASSIGN_Review"))) << Text();
    ASSERT_EQ(S_OK, root_->AddRelation(nullptr, squatter.Get(), kKsPrivilegesLink, 1)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IDispatch> definition;
  EXPECT_TRUE(FAILED(environment_->NewWorkflowDef(BStr(u"Review"), &definition)));
  EXPECT_FALSE(definition);
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(EndSection(false));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_FALSE(Child(root_.Get(), kKsDefinitionEnvironmentLink, u"Review"));
  EXPECT_FALSE(HasPrivilege(u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Review"));
}

}  // namespace
