// The document model's registration into a real vault: every class, property set and definition of the schema
// tables lands in the meta store as the tables say; a second run adds nothing; a vault holding part of the schema
// is completed without losing what it held; a failure partway leaves nothing behind; and the storages, class
// privileges, enclosures and vault-wide privilege lists are installed, granted to the vault's roles as their
// descriptors say; and every vault gets its default document types once.
#include "reference/CKSDocRefType.h"
#include "doctype/CKSDocumentType.h"
#include "environment/CKSEDMEnvironment.h"
#include "registration/CKSEDMRegister.h"
#include "selection/CKSStoredPropertyDefCollection.h"
#include "EdmAccountsTest.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "edm/KsEdmCodes.h"
#include "KsPropertyNames.h"
#include "reference/KsReferenceNames.h"
#include "edm/KsSchemaTables.h"
#include "search/KsSearchClasses.h"
#include "edm/KsConfigurationPrivileges.h"
#include "worktemplate/KsWorkTemplateClasses.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"
#include "KsVaultTest.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSelection.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using edm::CKSEDMRegister;

std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

std::u16string Str(const BStr& text) { return text.Get() ? std::u16string(text.View()) : std::u16string(); }

// The property name a schema row is stored under.
std::u16string StoredName(const char16_t* coded) {
  const OLECHAR* name = nullptr;
  LONG elementType = 0;
  BOOL local = FALSE;
  EXPECT_EQ(S_OK, KsDecodePropertyName(coded, true, &name, &elementType, &local)) << WideToUtf8(coded);
  return name ? std::u16string(name) : std::u16string();
}

LONG CountOf(IDispatch* view) {
  ComPtr<IKSTableViewCollectionBase> items;
  EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items)));
  LONG count = -1;
  if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
  return count;
}

class EdmSchemaRegistration : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    // Views call their sinks late-bound, through the object layer's type library.
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    // Navigation views and search queries reach the environment through their section, as in the server.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTI_SEPARATE, &environmentCookie_));
    edm::KsRegisterSearchClasses(searchCookies_);
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override {
    extended_.Reset();
    security_.Reset();
    metaStore_.Reset();
    section_.Reset();
    if (environmentCookie_) CoRevokeClassObject(environmentCookie_);
    for (DWORD cookie : searchCookies_) CoRevokeClassObject(cookie);
    KsVaultTest::TearDown();
  }
  void Open() {
    extended_.Reset();
    section_.Reset();
    metaStore_.Reset();
    security_.Reset();
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    ASSERT_EQ(S_OK,
              metaStore_->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security_)));
  }
  // The section's work committed and a new section opened.
  void CommitAndReopen() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  HRESULT Register(CKSEDMRegister::ClassHook hook = nullptr) {
    ComPtr<IKSRegisterBehavior> behavior;
    EXPECT_EQ(S_OK,
              CKSEDMRegister::CreateObject(nullptr, IID_IKSRegisterBehavior, reinterpret_cast<void**>(&behavior)));
    if (hook) static_cast<CKSEDMRegister*>(behavior.Get())->SetClassHook(std::move(hook));
    ComPtr<IDispatch> automation;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&automation)));
    return behavior->RegisterSystemBehaviors(automation.Get());
  }
  ComPtr<IKSClass> Class(const char16_t* name) {
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore_->GetClass(BStr(name), &cls)) << WideToUtf8(name) << " " << Text();
    return cls;
  }
  ComPtr<IKSPropertySet> Set(const char16_t* name) {
    ComPtr<IKSPropertySet> set;
    EXPECT_EQ(S_OK, metaStore_->GetPropertySet(BStr(name), &set)) << WideToUtf8(name) << " " << Text();
    return set;
  }
  ComPtr<IKSPrivilege2> Privilege(const char16_t* key) {
    ComPtr<IKSPrivilege> privilege;
    EXPECT_EQ(S_OK, security_->GetPrivilege(BStr(key), &privilege)) << WideToUtf8(key) << " " << Text();
    ComPtr<IKSPrivilege2> described;
    if (privilege) privilege->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&described));
    return described;
  }
  // How many objects the schema holds: classes, property sets, definitions, privileges.
  std::vector<LONG> Counts() {
    std::vector<LONG> counts;
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, metaStore_->get_Classes(&view));
    counts.push_back(CountOf(view.Get()));
    view.Reset();
    EXPECT_EQ(S_OK, metaStore_->get_PropertySets(&view));
    counts.push_back(CountOf(view.Get()));
    view.Reset();
    EXPECT_EQ(S_OK, metaStore_->get_PropertyDefs(&view));
    counts.push_back(CountOf(view.Get()));
    view.Reset();
    EXPECT_EQ(S_OK, security_->get_Privileges(&view));
    counts.push_back(CountOf(view.Get()));
    return counts;
  }
  // Every definition of a set as the tables give it.
  void ExpectSetAsSpecified(const edm::KsPropertySetSpec& spec) {
    SCOPED_TRACE(WideToUtf8(spec.name));
    ComPtr<IKSPropertySet> set = Set(spec.name);
    ASSERT_TRUE(set);
    ComPtr<IDispatch> view;
    ASSERT_EQ(S_OK, set->get_PropertyDefs(&view));
    // Names repeated inside a set ("Revision ID" paths) are one definition.
    std::set<std::u16string> names;
    for (size_t i = 0; i < spec.count; ++i) names.insert(StoredName(spec.rows[i].name));
    EXPECT_EQ(static_cast<LONG>(names.size()), CountOf(view.Get()));
    for (size_t i = 0; i < spec.count; ++i) {
      const edm::KsPropertyRow& row = spec.rows[i];
      SCOPED_TRACE(WideToUtf8(row.name));
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(StoredName(row.name)), &def)) << Text();
      BStr display;
      LONG type = 0, location = -1;
      SHORT size = -1;
      EXPECT_EQ(S_OK, def->get_DisplayName(&display));
      EXPECT_EQ(S_OK, def->get_Type(&type));
      EXPECT_EQ(S_OK, def->get_Length(&size));
      EXPECT_EQ(S_OK, def->get_PropertyLocation(&location));
      EXPECT_EQ(std::u16string(row.displayName), Str(display));
      EXPECT_EQ(row.type, type);
      EXPECT_EQ(row.size, size);
      EXPECT_EQ(row.location >= 0 ? row.location : spec.location, location);
    }
  }

  IKSExtendedSection* extendedSection() {
    if (!extended_) section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_));
    return extended_.Get();
  }

  DWORD environmentCookie_ = 0;
  std::vector<DWORD> searchCookies_;
  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedSection> extended_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSRoleBasedSecurityDefinition> security_;
};

TEST_F(EdmSchemaRegistration, InstallsEveryClassSetAndDefinitionAsTheTablesSay) {
  // The model: 41 classes, 52 filled property sets with 305 definitions, and the routed-property set, empty.
  size_t rows = 0, filled = 0;
  for (size_t i = 0; i < edm::kKsSchemaPropertySetCount; ++i) {
    rows += edm::kKsSchemaPropertySets[i].count;
    filled += edm::kKsSchemaPropertySets[i].count ? 1 : 0;
  }
  EXPECT_EQ(41u, edm::kKsSchemaClassCount);
  EXPECT_EQ(52u, filled);
  EXPECT_EQ(53u, edm::kKsSchemaPropertySetCount);
  EXPECT_EQ(305u, rows);
  // A class the object layer made itself (the meta store's) keeps its behaviour class.
  std::map<std::u16string, std::u16string> kept;
  for (size_t i = 0; i < edm::kKsSchemaClassCount; ++i) {
    ComPtr<IKSClass> cls;
    if (FAILED(metaStore_->GetClass(BStr(edm::kKsSchemaClasses[i].name), &cls))) continue;
    BStr behaviour;
    ASSERT_EQ(S_OK, cls->get_ProgID(&behaviour));
    kept[edm::kKsSchemaClasses[i].name] = Str(behaviour);
  }
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());

  for (size_t i = 0; i < edm::kKsSchemaClassCount; ++i) {
    const edm::KsClassSpec& spec = edm::kKsSchemaClasses[i];
    SCOPED_TRACE(WideToUtf8(spec.name));
    ComPtr<IKSClass> cls = Class(spec.name);
    ASSERT_TRUE(cls);
    BStr behaviour, display;
    EXPECT_EQ(S_OK, cls->get_ProgID(&behaviour));
    EXPECT_EQ(S_OK, cls->get_DisplayName(&display));
    EXPECT_EQ(kept.count(spec.name) ? kept[spec.name] : std::u16string(spec.behaviour), Str(behaviour));
    EXPECT_EQ(std::u16string(spec.displayName), Str(display));
    if (spec.option >= 0) {
      LONG option = -1;
      EXPECT_EQ(S_OK, cls->get_InheritanceStyle(&option));
      EXPECT_EQ(spec.option, option);
    }
    for (size_t s = 0; s < spec.setCount; ++s) {
      ComPtr<IKSPropertySet> attached;
      EXPECT_EQ(S_OK, cls->GetPropertySet(BStr(spec.sets[s]), &attached)) << WideToUtf8(spec.sets[s]);
    }
  }
  for (size_t i = 0; i < edm::kKsSchemaPropertySetCount; ++i) ExpectSetAsSpecified(edm::kKsSchemaPropertySets[i]);
  ComPtr<IKSPropertySet> ofSets;
  EXPECT_EQ(S_OK, Class(edm::kKsClassOfPropertySets)->GetPropertySet(BStr(edm::kKsPropertySetOfPropertySets), &ofSets));
}

TEST_F(EdmSchemaRegistration, ASecondRunAddsNothing) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const std::vector<LONG> first = Counts();
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(first, Counts());
}

// A vault that holds part of the schema, with values of its own, is completed: the existing class keeps its
// behaviour class and gets this registration's display name, the existing set keeps its display name, the
// existing definition is brought up to date and the missing ones are added; all of it ends locked.
TEST_F(EdmSchemaRegistration, APartlyInstalledVaultIsCompletedAndBroughtUpToDate) {
  const BStr ownBehaviour(u"{0A1B2C3D-0000-4000-8000-00000000F01D}");
  ComPtr<IKSClass> folder;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSFolder"), &folder)) << Text();
  ASSERT_EQ(S_OK, folder->put_ProgID(ownBehaviour));
  ASSERT_EQ(S_OK, folder->put_DisplayName(BStr(u"Old Folder")));
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSFolderPropertySet"), &set)) << Text();
  ASSERT_EQ(S_OK, set->put_DisplayName(BStr(u"Mine")));
  ComPtr<DKSPropertyDef2> globalId;
  ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(u"_GLOBALID"), 0, &globalId)) << Text();
  ASSERT_EQ(S_OK, globalId->put_Type(edm::kKsTypeLong));
  ASSERT_EQ(S_OK, globalId->put_Length(4));
  ASSERT_EQ(S_OK, globalId->put_DisplayName(BStr(u"Old Name")));
  // The section ends with its last wrapper.
  folder.Reset();
  set.Reset();
  globalId.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());

  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  folder = Class(u"KSFolder");
  ASSERT_TRUE(folder);
  BStr behaviour, display, setDisplay;
  EXPECT_EQ(S_OK, folder->get_ProgID(&behaviour));
  EXPECT_EQ(S_OK, folder->get_DisplayName(&display));
  EXPECT_EQ(Str(ownBehaviour), Str(behaviour));
  EXPECT_EQ(u"Folder", Str(display));
  set = Set(u"KSFolderPropertySet");
  ASSERT_TRUE(set);
  EXPECT_EQ(S_OK, set->get_DisplayName(&setDisplay));
  EXPECT_EQ(u"Mine", Str(setDisplay));
  ExpectSetAsSpecified(*edm::KsFindSchemaPropertySet(u"KSFolderPropertySet"));
  // Locked between registrations, the set and its definitions.
  ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(u"_GLOBALID"), &globalId));
  for (IUnknown* wrapper : {static_cast<IUnknown*>(set.Get()), static_cast<IUnknown*>(globalId.Get())}) {
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSExtendedObject> object;
    ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&object)));
    LONG locked = 0;
    EXPECT_EQ(S_OK, object->IsLocked(&locked, 0, 0));
    EXPECT_NE(0, locked);
  }
}

// A failure partway revokes the transaction: nothing of the run is in the vault afterwards, neither the classes
// and sets made before the failing class nor their privileges; a later run installs everything.
TEST_F(EdmSchemaRegistration, AFailurePartwayLeavesNothingBehind) {
  const std::vector<LONG> before = Counts();
  std::vector<std::u16string> reached;
  const HRESULT injected = E_ACCESSDENIED;
  EXPECT_EQ(injected, Register([&](const char16_t* name) {
              reached.emplace_back(name);
              return reached.back() == u"KSFolder" ? injected : S_OK;
            }));
  ASSERT_EQ(28u, reached.size());  // the failure came after 27 classes were installed
  EXPECT_NE(S_OK, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(before, Counts());
  ComPtr<IKSClass> cls;
  EXPECT_EQ(KSOM_E_KSCLASSNOTFOUND, metaStore_->GetClass(BStr(u"KSWorkList"), &cls));
  ComPtr<IKSPropertySet> set;
  EXPECT_EQ(KSOM_E_KSPROPERTYSETNOTFOUND, metaStore_->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set));
  ComPtr<IKSPrivilege> privilege;
  EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, security_->GetPrivilege(BStr(u"_WORKAREA_RENAME"), &privilege));

  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_TRUE(Class(u"KSWaitingList"));
}

TEST_F(EdmSchemaRegistration, ARegisterObjectServesOneSectionOnce) {
  ComPtr<IKSRegisterBehavior> behavior;
  ASSERT_EQ(S_OK, CKSEDMRegister::CreateObject(nullptr, IID_IKSRegisterBehavior, reinterpret_cast<void**>(&behavior)));
  EXPECT_EQ(E_INVALIDARG, behavior->RegisterSystemBehaviors(nullptr));
  // Any automation object that is not the object layer's section.
  ComPtr<IDispatch> notASection;
  ASSERT_EQ(S_OK, behavior->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&notASection)));
  EXPECT_EQ(E_UNEXPECTED, behavior->RegisterSystemBehaviors(notASection.Get()));
  ComPtr<IDispatch> automation;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&automation)));
  ASSERT_EQ(S_OK, behavior->RegisterSystemBehaviors(automation.Get())) << Text();
  EXPECT_EQ(E_UNEXPECTED, behavior->RegisterSystemBehaviors(automation.Get()));
  IUnknown* none = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CKSEDMRegister::CreateObject(behavior.Get(), IID_IUnknown, reinterpret_cast<void**>(&none)));
}

std::u16string NameOf(IDispatch* privilege) {
  ComPtr<IKSPrivilege> named;
  if (!privilege || FAILED(privilege->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&named)))) return {};
  BStr name;
  EXPECT_EQ(S_OK, named->get_Name(&name));
  return Str(name);
}

// The keys of the privileges in a view of privileges.
std::set<std::u16string> KeysIn(IDispatch* view) {
  std::set<std::u16string> keys;
  ComPtr<IKSTableViewCollectionBase> items;
  EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items)));
  LONG count = 0;
  if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
  for (LONG i = 0; i < count; ++i) {
    VariantValue item;
    EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr()));
    if (item.Type() == VT_DISPATCH) keys.insert(NameOf(item.Get().pdispVal));
  }
  return keys;
}

// Every descriptor of the vault-wide lists is a privilege described as its descriptor says; a privilege that
// existed is reused as it was, and only the new ones marked for all roles are granted to every user role.
TEST_F(EdmSchemaRegistration, ThePrivilegeListsAreCreatedAndGrantedAsTheirDescriptorsSay) {
  ComPtr<IKSUserRole> reader, editor;
  ASSERT_EQ(S_OK, security_->CreateUserRole(BStr(u"Reader"), BStr(u"Reader"), &reader)) << Text();
  ASSERT_EQ(S_OK, security_->CreateUserRole(BStr(u"Editor"), BStr(u"Editor"), &editor)) << Text();
  ComPtr<IKSPrivilege> existing;
  ASSERT_EQ(S_OK, security_->CreatePrivilege(BStr(u"_DOCUMENT_ISSUEFILENAME"), BStr(u"Mine"), &existing)) << Text();
  reader.Reset();
  editor.Reset();
  existing.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());

  std::set<std::u16string> grantedToAll;
  struct List {
    const edm::KsPrivilegeDescriptor* descriptors;
    size_t count;
  } lists[] = {{edm::kKsPrivilegeListOne, edm::kKsPrivilegeListOneCount},
               {edm::kKsPrivilegeListTwo, edm::kKsPrivilegeListTwoCount}};
  for (const List& list : lists) {
    for (size_t i = 0; i < list.count; ++i) {
      const edm::KsPrivilegeDescriptor& d = list.descriptors[i];
      SCOPED_TRACE(WideToUtf8(d.key));
      ComPtr<IKSPrivilege2> privilege = Privilege(d.key);
      ASSERT_TRUE(privilege);
      BStr display, category;
      LONG group = -1, number = -1, aware = -1;
      EXPECT_EQ(S_OK, privilege->get_DisplayName(&display));
      if (std::u16string_view(d.key) == u"_DOCUMENT_ISSUEFILENAME") {
        EXPECT_EQ(u"Mine", Str(display));
        continue;
      }
      EXPECT_EQ(S_OK, privilege->get_Category(&category));
      EXPECT_EQ(S_OK, privilege->get_Group(&group));
      EXPECT_EQ(S_OK, privilege->get_Number(&number));
      EXPECT_EQ(S_OK, privilege->get_DocumentTypeAware(&aware));
      EXPECT_EQ(std::u16string(d.displayName), Str(display));
      EXPECT_EQ(std::u16string(d.category), Str(category));
      EXPECT_EQ(d.group, group);
      EXPECT_EQ(d.bit, number);
      EXPECT_EQ(d.documentTypeSecurity, aware);
      if (d.toAllRoles) grantedToAll.insert(d.key);
    }
  }
  EXPECT_EQ(17u, grantedToAll.size());  // the 18 of list one marked for all roles, less the one that existed
  for (const char16_t* name : {u"Reader", u"Editor"}) {
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, security_->GetUserRole(BStr(name), &role)) << Text();
    ComPtr<IDispatch> held;
    ASSERT_EQ(S_OK, role->get_Privileges(&held)) << Text();
    EXPECT_EQ(grantedToAll, KeysIn(held.Get())) << WideToUtf8(name);
  }
  ComPtr<IKSPrivilege> change;
  ASSERT_EQ(S_OK, security_->get_ChangePrivilege(&change)) << Text();
  EXPECT_EQ(u"_PRIVILEGE_CHANGE", NameOf(change.Get()));
}

// The privileges of the secured classes sit in their slots, and their enclosures are written.
TEST_F(EdmSchemaRegistration, SecuredClassesGetTheirPrivilegesAndEnclosures) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  using Read = HRESULT (IKSRoleBasedSecuredClass::*)(IDispatch**);
  const struct {
    const char16_t* cls;
    Read slot;
    const char16_t* key;
  } slots[] = {
      {u"KSMetaStore", &IKSRoleBasedSecuredClass::get_CanEdit, u"_CONFIGURATION_CHANGE"},
      {u"KSWorkPackage", &IKSRoleBasedSecuredClass::get_CanCreate, u"_WORKAREA_CREATE"},
      {u"KSWorkPackage", &IKSRoleBasedSecuredClass::get_CanDelete, u"_WORKAREA_DELETE"},
      {u"KSWorkPackage", &IKSRoleBasedSecuredClass::get_CanView, u"_WORKAREA_VIEW"},
      {u"KSFolder", &IKSRoleBasedSecuredClass::get_CanCreate, u"_FOLDER_CREATE"},
      {u"KSFolder", &IKSRoleBasedSecuredClass::get_CanDelete, u"_FOLDER_DELETE"},
      {u"KSFolder", &IKSRoleBasedSecuredClass::get_CanListContent, u"_ENCLOSURE_LISTCONTENT"},
      {u"KSDocument", &IKSRoleBasedSecuredClass::get_CanCreate, u"_DOCUMENT_CREATE"},
      {u"KSDocument", &IKSRoleBasedSecuredClass::get_CanDelete, u"_DOCUMENT_DELETE"},
      {u"KSDocument", &IKSRoleBasedSecuredClass::get_CanView, u"_ENCLOSURE_LISTCONTENT"},
      {u"KSBaseline", &IKSRoleBasedSecuredClass::get_CanCreate, u"_BASELINE_CREATE"},
      {u"KSBaseline", &IKSRoleBasedSecuredClass::get_CanDelete, u"_BASELINE_DELETE"},
      {u"KSBaseline", &IKSRoleBasedSecuredClass::get_CanView, u"_BASELINE_VIEW"},
      {u"KSGlobalSearchQuery", &IKSRoleBasedSecuredClass::get_CanCreate, u"_GLOBALSEARCHQUERY_CREATE"},
      {u"KSGlobalSearchQuery", &IKSRoleBasedSecuredClass::get_CanDelete, u"_GLOBALSEARCHQUERY_DELETE"},
      {u"KSGlobalSearchQuery", &IKSRoleBasedSecuredClass::get_CanEdit, u"_GLOBALSEARCHQUERY_EDIT"},
  };
  for (const auto& c : slots) {
    SCOPED_TRACE(WideToUtf8(c.cls) + " " + WideToUtf8(c.key));
    ComPtr<IKSRoleBasedSecuredClass> secured;
    ASSERT_EQ(S_OK, Class(c.cls)->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    ComPtr<IDispatch> privilege;
    EXPECT_EQ(S_OK, (secured.Get()->*c.slot)(&privilege)) << Text();
    EXPECT_EQ(std::u16string(c.key), NameOf(privilege.Get()));
  }
  ComPtr<DKSPropertyDef2> displayName;
  ASSERT_EQ(S_OK, Set(u"CommonPropertySet")->GetPropertyDef(BStr(u"_DISPLAYNAME"), &displayName));
  const struct {
    const char16_t* cls;
    const char16_t* key;
  } renames[] = {{u"KSWorkPackage", u"_WORKAREA_RENAME"},
                 {u"KSFolder", u"_FOLDER_RENAME"},
                 {u"KSDocument", u"_DOCUMENT_RENAME"},
                 {u"KSBaseline", u"_BASELINE_RENAME"}};
  for (const auto& r : renames) {
    ComPtr<IKSRoleBasedSecuredClass> secured;
    ASSERT_EQ(S_OK, Class(r.cls)->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    ComPtr<IDispatch> privilege;
    EXPECT_EQ(S_OK, secured->get_CanChangeProperty(displayName.Get(), &privilege)) << Text();
    EXPECT_EQ(std::u16string(r.key), NameOf(privilege.Get())) << WideToUtf8(r.cls);
  }

  const struct {
    const char16_t* cls;
    VARIANT_BOOL isEnclosure;
    const GUID* role;  // null: none written
    VARIANT_BOOL additional;
  } enclosures[] = {
      {u"KSWorkPackageState", VARIANT_FALSE, nullptr, VARIANT_FALSE},
      {u"KSBaseline", VARIANT_FALSE, &kKsBaselineEnclosureLink, VARIANT_FALSE},
      {u"KSGlobalSearchQuery", VARIANT_FALSE, &kKsGlobalSearchQueryEnclosureLink, VARIANT_FALSE},
      {u"KSFolder", VARIANT_TRUE, &kKsFolderContainmentLink, VARIANT_FALSE},
      {u"KSDocument", VARIANT_FALSE, &kKsDocumentContainmentLink, VARIANT_TRUE},
      {u"KSNavigationView", VARIANT_FALSE, &kKsNavigationViewEnclosureLink, VARIANT_FALSE},
      {u"KSDocRefType", VARIANT_FALSE, &kKsDocRefTypeEnclosureLink, VARIANT_FALSE},
      {u"KSReport", VARIANT_FALSE, &kKsReportEnclosureLink, VARIANT_FALSE},
  };
  for (const auto& e : enclosures) {
    SCOPED_TRACE(WideToUtf8(e.cls));
    ComPtr<IKSExtendedRoleBasedSecuredClass2> secured;
    ASSERT_EQ(S_OK,
              Class(e.cls)->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass2, reinterpret_cast<void**>(&secured)));
    VARIANT_BOOL isEnclosure = VARIANT_TRUE, additional = VARIANT_TRUE;
    EXPECT_EQ(S_OK, secured->get_IsEnclosure(&isEnclosure));
    EXPECT_EQ(e.isEnclosure, isEnclosure);
    EXPECT_EQ(S_OK, secured->get_ObjectHasAdditionalSecurity(&additional));
    EXPECT_EQ(e.additional, additional);
    if (!e.role) continue;
    BStr role, expected;
    EXPECT_EQ(S_OK, secured->get_EnclosureLinkRole(&role));
    ASSERT_EQ(S_OK, extendedSection()->GuidToString(*e.role, &expected));
    EXPECT_EQ(Str(expected), Str(role));
  }
}

// The storages of the model's classes with their settings and the privileges that guard them.
TEST_F(EdmSchemaRegistration, StoragesAreInstalledWithTheirPrivileges) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const struct {
    const char16_t* cls;
    const char16_t* name;
    const char16_t* display;
    LONG flags;
    LONG elementType;
    const char16_t* view;  // the view privilege's key, "" for none
    const char16_t* edit;
  } storages[] = {
      {u"KSDocument", u"CONT", u"Content", 1, 1, u"_DOCUMENT_VIEWCONTENT", u"_DOCUMENT_EDITCONTENT"},
      {u"KSDocument", u"REDLINE", u"Redline", 0, 2, u"_DOCUMENT_VIEWREDLINES", u""},
      {u"KSDocument", u"THUMBNAIL", u"Thumbnail", 0, 2, u"", u""},
      {u"KSDocument", u"LOG", u"Log", 0, 0, u"", u""},
      {u"KSDocument", u"REND", u"Rendition", 0, 2, u"_DOCUMENT_VIEWRENDITION", u""},
      {u"KSDocument", u"RENDRED", u"Rendition Redlines", 0, 2, u"_DOCUMENT_VIEW_RENDITION_REDLINES", u""},
      {u"KSDocument", u"PAGEVIEWXODSRC", u"XOD stream for source document", 1, 1, u"", u""},
      {u"KSDocument", u"PAGEVIEWXOD", u"XOD stream for rendition", 0, 2, u"", u""},
      {u"KSDocument", u"MULTITB", u"MultiTB stream", 0, 2, u"", u""},
      {u"KSDocument", u"REND2", u"Rendition", 1, 1, u"_DOCUMENT_VIEWRENDITION", u""},
      {u"KSDocumentType", u"VNVBSCRIPT", u"Versioning VBScript", 1, 1, u"", u""},
      {u"KSDocumentTemplate", u"TMPL", u"Document template", 1, 1, u"", u""},
      {u"KSMetaStore", u"RDLNLYRS", u"Redline Layers", 1, 1, u"", u""},
  };
  for (const auto& s : storages) {
    SCOPED_TRACE(WideToUtf8(s.cls) + " " + WideToUtf8(s.name));
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, Class(s.cls)->GetStorage(BStr(s.name), &found)) << Text();
    ComPtr<IKSStorage> storage;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&storage)));
    BStr display;
    LONG flags = -1, elementType = -1;
    EXPECT_EQ(S_OK, storage->get_DisplayName(&display));
    EXPECT_EQ(S_OK, storage->get_Flags(&flags));
    EXPECT_EQ(S_OK, storage->get_EffectivityTypes(&elementType));
    EXPECT_EQ(std::u16string(s.display), Str(display));
    EXPECT_EQ(s.flags, flags);
    EXPECT_EQ(s.elementType, elementType);
    ComPtr<IKSRoleBasedSecuredStorage> secured;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSRoleBasedSecuredStorage, reinterpret_cast<void**>(&secured)));
    ComPtr<IDispatch> view, edit;
    secured->get_ViewPrivilege(&view);
    secured->get_EditPrivilege(&edit);
    EXPECT_EQ(std::u16string(s.view), NameOf(view.Get()));
    EXPECT_EQ(std::u16string(s.edit), NameOf(edit.Get()));
  }
}

// The privileges document types can grant, collected below the meta store's object in their order.
TEST_F(EdmSchemaRegistration, DocumentTypesCanGrantTheListedPrivileges) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_EQ(S_OK, Register()) << Text();  // a second run adds none twice
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ComPtr<IKSExtendedObject> object;
  ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&object)));
  ComPtr<IUnknown> view;
  ASSERT_EQ(S_OK,
            object->GetChildrenTable(kKsDocumentTypePrivilegesLink, GUID_NULL, IID_IKSPrivilege, 0, nullptr, 0, &view))
      << Text();
  ComPtr<IDispatch> items;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&items)));
  const std::set<std::u16string> expected(edm::kKsDocumentTypePrivilegeKeys,
                                          edm::kKsDocumentTypePrivilegeKeys + edm::kKsDocumentTypePrivilegeKeyCount);
  EXPECT_EQ(14u, expected.size());
  EXPECT_EQ(static_cast<LONG>(expected.size()), CountOf(items.Get()));
  EXPECT_EQ(expected, KeysIn(items.Get()));
}

// The object layer runs the registration by its ProgID when a new vault's meta store is made: the vault's first
// section finds the schema in place.
TEST_F(EdmSchemaRegistration, ANewVaultIsRegisteredWhenItsMetaStoreIsMade) {
  IUnknown* factory = nullptr;
  ASSERT_EQ(S_OK,
            CvClassFactory::Make(&CKSEDMRegister::CreateObject, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(edm::kEdmRegisterClassId, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  KsTestWriteString(HKEY_CLASSES_ROOT, std::u16string(edm::kEdmRegisterProgId) + u"\\CLSID", nullptr,
                    CvGuidToString(edm::kEdmRegisterClassId).c_str());
  ASSERT_EQ(S_OK, CreateDataStore(u"Second")) << Text();
  // The behaviours of clients that a new data store names are left out.
  KsTestDeleteRegistryTree(KsTestDataStoreKeyPath(u"Second") + u"\\RegisterBehaviors");
  KsTestWriteString(HKEY_LOCAL_MACHINE, KsTestDataStoreKeyPath(u"Second") + u"\\RegisterBehaviors", edm::kEdmRegisterProgId,
                    u"");
  ComPtr<IKSDataStore> second;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Second").Get(), &second));
  section_.Reset();
  metaStore_.Reset();
  security_.Reset();
  extended_.Reset();
  ASSERT_EQ(S_OK, OpenSection(section_, second.Get())) << Text();
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
  EXPECT_TRUE(Class(u"KSDocument"));
  BStr host;
  ASSERT_EQ(S_OK, metaStore_->get_HostProgID(&host));
  EXPECT_EQ(u"{87CB6C01-B4AD-11D0-A75C-002018345407}", Str(host));
  section_.Reset();
  metaStore_.Reset();
  second.Reset();
  CoRevokeClassObject(cookie);
  factory->Release();
}

// The classes other parts of the server make get the security of their kind through a register object of their
// own, which adopts the section of the object it is given.
TEST_F(EdmSchemaRegistration, ClassesOfTypesAndTemplatesGetTheSecurityOfTheirKind) {
  ASSERT_EQ(S_OK, Register()) << Text();
  using Operation = HRESULT (CKSEDMRegister::*)(IUnknown*, IKSClass*);
  const struct {
    const char16_t* cls;
    Operation operation;
    const char16_t* create;  // the privilege in the class's create slot
    VARIANT_BOOL isEnclosure;
    const GUID* role;
  } cases[] = {
      {u"DrawingType", &CKSEDMRegister::RegisterDocumentClassSecurity, u"_DOCUMENT_CREATE", VARIANT_FALSE,
       &kKsDocumentContainmentLink},
      {u"ProjectFolderType", &CKSEDMRegister::RegisterFolderClassSecurity, u"_FOLDER_CREATE", VARIANT_TRUE,
       &kKsFolderContainmentLink},
      {u"ReviewAreaTemplate", &CKSEDMRegister::RegisterWorkAreaClassSecurity, u"_WORKAREA_CREATE", VARIANT_TRUE,
       &kKsSubContextLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.cls));
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(c.cls), &cls)) << Text();
    CKSEDMRegister* made = nullptr;
    ASSERT_EQ(S_OK, CKSEDMRegister::Create(&made));
    ComPtr<IUnknown> owner;
    owner.Attach(static_cast<IKSRegisterBehavior*>(made));
    EXPECT_EQ(S_OK, (made->*c.operation)(cls.Get(), cls.Get())) << Text();
    ComPtr<IKSExtendedRoleBasedSecuredClass2> secured;
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass2, reinterpret_cast<void**>(&secured)));
    ComPtr<IDispatch> create;
    EXPECT_EQ(S_OK, secured->get_CanCreate(&create));
    EXPECT_EQ(std::u16string(c.create), NameOf(create.Get()));
    VARIANT_BOOL isEnclosure = VARIANT_FALSE;
    EXPECT_EQ(S_OK, secured->get_IsEnclosure(&isEnclosure));
    EXPECT_EQ(c.isEnclosure, isEnclosure);
    BStr role, expected;
    EXPECT_EQ(S_OK, secured->get_EnclosureLinkRole(&role));
    ASSERT_EQ(S_OK, extendedSection()->GuidToString(*c.role, &expected));
    EXPECT_EQ(Str(expected), Str(role));
  }
}

// An upgraded vault's roles get the grants its stored schema version lacks, and a grant held already stays.
TEST_F(EdmSchemaRegistration, AnUpgradeGrantsWhatTheStoredVersionLacks) {
  ASSERT_EQ(S_OK, Register()) << Text();
  const std::set<std::u16string> shared = {u"_GLOBALSEARCHQUERY_CREATE", u"_GLOBALSEARCHQUERY_DELETE",
                                           u"_GLOBALSEARCHQUERY_EDIT",   u"_HYBRID_ATTACH",
                                           u"_HYBRID_DETACH",            u"_HYBRID_DELETE"};
  std::set<std::u16string> all = shared;
  all.insert(u"_VAULT_USE_WEBACCESS");
  const struct {
    LONG version;
    std::set<std::u16string> granted;
  } cases[] = {
      {100, all}, {123, all}, {124, {u"_VAULT_USE_WEBACCESS"}}, {139, {u"_VAULT_USE_WEBACCESS"}}, {140, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const BStr name(Utf8ToWide("Role" + std::to_string(c.version)));
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, security_->CreateUserRole(name, name, &role)) << Text();
    CKSEDMRegister* made = nullptr;
    ASSERT_EQ(S_OK, CKSEDMRegister::Create(&made));
    ComPtr<IUnknown> owner;
    owner.Attach(static_cast<IKSRegisterBehavior*>(made));
    ASSERT_EQ(S_OK, made->AddUpgradePrivileges(metaStore_.Get(), c.version)) << Text();
    ASSERT_EQ(S_OK, made->AddUpgradePrivileges(metaStore_.Get(), c.version)) << Text();  // held already: kept
    ComPtr<IDispatch> held;
    ASSERT_EQ(S_OK, role->get_Privileges(&held));
    EXPECT_EQ(c.granted, KeysIn(held.Get()));
  }
}

}  // namespace

namespace {

class EdmSchemaDefaultObjects : public EdmSchemaRegistration {
 protected:
  // The vault's configuration root: the meta store's persistent object.
  ComPtr<IKSObject> Root() {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, metaStore_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    }
    ComPtr<IKSObject> root;
    if (bound) bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&root));
    return root;
  }
  ComPtr<IKSObject> Type(const char16_t* name) {
    ComPtr<IKSObject> type;
    const HRESULT hr = Root()->FindChildByInternalName(kKsDocumentTypesLink, BStr(name), &type);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? type : nullptr;
  }
  LONG TypeCount() {
    LONG count = -1;
    EXPECT_EQ(S_OK, Root()->GetChildCount(kKsDocumentTypesLink, &count));
    return count;
  }
  std::u16string DefaultTypeName() {
    ComPtr<IKSObject> type;
    if (FAILED(Root()->GetUniqueChild(kKsDefaultDocumentTypeLink, &type)) || !type) return u"";
    BStr name;
    EXPECT_EQ(S_OK, type->GetInternalName(&name));
    return Str(name);
  }
  static std::u16string DisplayName(IKSObject* object) {
    BStr name;
    EXPECT_EQ(S_OK, object->GetDisplayName(&name));
    return Str(name);
  }
};

TEST_F(EdmSchemaDefaultObjects, EveryVaultGetsItsDefaultDocumentTypesOnce) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const struct {
    const char16_t* name;
    const char16_t* displayName;
  } types[] = {{u"GenericDocument", u"Generic Document"},
               {u"_HybridPartDocument", u"Hybrid Part Document"},
               {u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B", u"Unknown Document"}};
  for (const auto& expected : types) {
    ComPtr<IKSObject> type = Type(expected.name);
    ASSERT_TRUE(type) << WideToUtf8(expected.name);
    EXPECT_EQ(expected.displayName, DisplayName(type.Get()));
    // Each has its class and its copies of the document privileges.
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore_->GetClass(BStr(expected.name), &cls)) << Text();
    EXPECT_TRUE(Privilege((u"_DOCUMENT_EDIT_" + std::u16string(expected.name)).c_str()));
  }
  EXPECT_EQ(u"GenericDocument", DefaultTypeName());
  EXPECT_EQ(3, TypeCount());
  // A user's own display name stays; a second run makes no second type.
  ASSERT_EQ(S_OK, Type(u"GenericDocument")->PutDisplayName(BStr(u"Plain Document"))) << Text();
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(3, TypeCount());
  EXPECT_EQ(u"Plain Document", DisplayName(Type(u"GenericDocument").Get()));
}

// The default type was given up and its name taken by another type: the next registration makes a new
// "GenericDocument" under a display name no other type carries, and makes it the default.
TEST_F(EdmSchemaDefaultObjects, AVaultWithoutDefaultTypeGetsGenericDocumentBackUnderAFreeName) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    // Renamed as a client renames a type: its class and privileges go along.
    ComPtr<IKSDocumentType15> old;
    ASSERT_EQ(S_OK, edm::CKSDocumentType::CreateObject(nullptr, &old));
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, old->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ASSERT_EQ(S_OK, persist->InitializeObject(section_.Get(), Type(u"GenericDocument").Get())) << Text();
    ASSERT_EQ(S_OK, old->put_Name(BStr(u"OldGeneric"))) << Text();
  }
  ASSERT_EQ(S_OK, Root()->RemoveUniqueChild(kKsDefaultDocumentTypeLink)) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(u"", DefaultTypeName());

  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(u"GenericDocument", DefaultTypeName());
  EXPECT_EQ(4, TypeCount());
  const std::u16string display = DisplayName(Type(u"GenericDocument").Get());
  EXPECT_NE(u"Generic Document", display);
  EXPECT_EQ(0u, display.find(u"Generic Document")) << WideToUtf8(display);
  EXPECT_EQ(u"Generic Document", DisplayName(Type(u"OldGeneric").Get()));
}

// The emergency type is no optional extra: when it cannot be made the registration fails and keeps nothing.
TEST_F(EdmSchemaDefaultObjects, AnEmergencyTypeThatCannotBeMadeFailsTheRegistration) {
  ComPtr<IKSClass> blocking;  // its class name is taken already
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B"), &blocking))
      << Text();
  blocking.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_TRUE(FAILED(Register()));
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(Type(u"GenericDocument"));
}

// ---- The column collections and the system reference types

class EdmSchemaColumnCollections : public EdmSchemaDefaultObjects {
 protected:
  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }
  ComPtr<IKSObject> Named(const char16_t* name) {
    ComPtr<IKSObject> collection;
    const HRESULT hr = Root()->FindChildByInternalName(kKsPropertyDefCollectionsLink, BStr(name), &collection);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? collection : nullptr;
  }
  ComPtr<IKSObject> Linked(REFGUID link) {
    ComPtr<IKSObject> collection;
    const HRESULT hr = Root()->GetUniqueChild(link, &collection);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? collection : nullptr;
  }
  static LONG Members(IKSObject* collection) {
    LONG count = -1;
    EXPECT_EQ(S_OK, collection->GetChildCount(kKsPropertyDefCollectionMemberLink, &count));
    return count;
  }
  ComPtr<IKSObject> Definition(const edm::KsColumnSpec& column) {
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(S_OK, Set(column.set)->GetPropertyDef(BStr(StoredName(column.property)), &def)) << Text();
    ComPtr<IUnknown> persistent;
    if (def) { EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, def.Get(), &persistent)); }
    ComPtr<IKSObject> object;
    if (persistent) persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    return object;
  }
  // The collection holds exactly the columns of the table.
  void ExpectColumns(IKSObject* collection, const edm::KsColumnSpec* columns, size_t count) {
    EXPECT_EQ(static_cast<LONG>(count), Members(collection));
    for (size_t i = 0; i < count; ++i) {
      ComPtr<IKSObject> definition = Definition(columns[i]);
      ASSERT_TRUE(definition) << WideToUtf8(columns[i].property);
      LONG held = 0;
      EXPECT_EQ(S_OK, collection->HasChild(definition.Get(), kKsPropertyDefCollectionMemberLink, &held));
      EXPECT_TRUE(held) << WideToUtf8(columns[i].property);
    }
  }
  ComPtr<IKSStoredPropertyDefCollection> StoredCollection(IKSObject* object) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, edm::CKSStoredPropertyDefCollection::CreateInstanceDirect(nullptr, &made));
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, made->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(S_OK, persist->InitializeObject(section_.Get(), object)) << Text();
    ComPtr<IKSStoredPropertyDefCollection> collection;
    made->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(&collection));
    return collection;
  }
  ComPtr<IKSDocRefType5> RefType(IKSObject* object) {
    ComPtr<IKSDocRefType5> type;
    EXPECT_EQ(S_OK, edm::CKSDocRefType::CreateClassInstance(nullptr, IID_IKSDocRefType5,
                                                            reinterpret_cast<void**>(&type)));
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, type->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(S_OK, persist->InitializeObject(section_.Get(), object)) << Text();
    return type;
  }
};

constexpr edm::KsColumnSpec kProjectCopyColumns[] = {
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_CONTEXTPATH"},
    {u"KSDocumentWorkFlowPropertySet", u"_PET2_REMOTE_STATUS"},
    {u"KSDocumentWorkFlowPropertySet", u"_PET2_REMOTE_TODOPERSON"},
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_ISUNDERREVISION"},
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_UNDERREVISIONBY"},
    {u"KSDocumentPropertySet", u"_PET0_REMOTE_DOCLOCKID"},
    {u"KSFSObjectPropertySet", u"_PET1_LOCAL_MODIFIED"},
    {u"KSDocumentPropertySet", u"_PET2_LOCAL_ISHYBRID"},
    {u"ICProjectCopyPropertySet", u"_PET2_LOCAL_ACTIVESTATUS"},
    {u"ICProjectCopyPropertySet", u"_PET2_LOCAL_MASTERMODIFIED"},
    {u"ICProjectCopyPropertySet", u"_PET2_LOCAL_CNCE_OPTIONS"},
    {u"ICProjectCopyPropertySet", u"_PET0_LOCAL_WPCREORDERCOMMENT"}};
constexpr edm::KsColumnSpec kRevisionColumns[] = {
    {u"KSVersionablePropertySet", u"_PET2_REMOTE_VERSIONNUMBER"},
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_ISUNDERREVISION"},
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_UNDERREVISIONBY"},
    {u"KSVersionablePropertySet", u"_PET3_REMOTE_CONTEXTPATH"},
    {u"KSDocumentWorkFlowPropertySet", u"_PET2_REMOTE_STATUS"},
    {u"KSFSObjectPropertySet", u"_PET1_LOCAL_MODIFIEDBY"},
    {u"KSDocumentPropertySet", u"_PET0_REMOTE_DOCLOCKID"},
    {u"KSDocumentPropertySet", u"_PET2_LOCAL_ISHYBRID"},
    {u"ICProjectCopyPropertySet", u"_PET2_LOCAL_ACTIVESTATUS"}};
constexpr edm::KsColumnSpec kHotspotColumns[] = {{u"KSDocumentPropertySet", u"_PET2_LOCAL_RENDITION_UPDATED"}};

// Every collection the registration owes a vault, found by name or by its link, with its columns; a second run
// makes no collection or column twice, and what a user changed (a display name, an added column) stays.
TEST_F(EdmSchemaColumnCollections, EveryVaultGetsItsColumnCollectionsOnce) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const edm::KsColumnTable standard = edm::kKsStandardColumns;
  const edm::KsColumnTable none{nullptr, 0};
  struct Case {
    const char* what;
    const char16_t* name;  // null: found by link
    const GUID* link;
    edm::KsColumnTable columns;  // {null, n}: n columns not checked one by one
    const char16_t* displayName;  // null: not checked
  };
  const Case cases[] = {
      {"default user", u"DefaultUserPropertyDefCollection", nullptr, standard, nullptr},
      {"default", nullptr, &kKsDefaultPropertyDefCollectionLink, standard, nullptr},
      {"archive (named)", u"ArchivePropertyDefCollection_B3DF8842_4CDF_42fb_AD20_D3E41793D6BB", nullptr,
       {nullptr, static_cast<size_t>(-1)}, nullptr},
      {"archive", nullptr, &kKsArchivePropertyDefCollectionLink, standard, nullptr},
      {"collection A", nullptr, &kKsPropertyDefCollectionLinkA, none, nullptr},
      {"folder search (named)", u"PreferredForFolderSearchPropertyDefCollection_F908849D-B41D-4144-A6E7-BA75B782EF72",
       nullptr, none, nullptr},
      {"folder search", nullptr, &kKsFolderSearchPropertyDefCollectionLink, standard, nullptr},
      {"project copies", u"ProjectCopiesPropertyDefCollection", nullptr,
       {kProjectCopyColumns, std::size(kProjectCopyColumns)}, u"Project Copies Columns"},
      {"revisions", u"VersionsPropertyDefCollection_10506D5C_0040_45A9_B287_14B9C20B0AEC", nullptr,
       {kRevisionColumns, std::size(kRevisionColumns)}, u"Revision Dialog Columns"},
      {"collection B", nullptr, &kKsPropertyDefCollectionLinkB, edm::kKsFolderColumns, nullptr},
      {"references", u"ReferencesPropertyDefCollection_A434BEFE_3489_45EF_9810_2A041AA2BBEE", nullptr, standard,
       nullptr},
      {"set property value", u"SetPropertyValuePropertyDefCollection_1E0B44D9-8C84-4B79-97F1-631A879EB159", nullptr,
       none, nullptr},
      {"hotspots", u"HotspotPropertyDefCollection_537C7FC9-E280-4BDA-A7FD-2165033E2149", nullptr,
       {kHotspotColumns, std::size(kHotspotColumns)}, u"Hotspot Target Property Collection"},
  };
  std::vector<LONG> members;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> collection = c.name ? Named(c.name) : Linked(*c.link);
    ASSERT_TRUE(collection);
    if (c.columns.columns || c.columns.count == 0) {
      ExpectColumns(collection.Get(), c.columns.columns, c.columns.count);
    } else {
      EXPECT_LT(0, Members(collection.Get()));  // every property of the document types
    }
    if (c.displayName) { EXPECT_EQ(c.displayName, DisplayName(collection.Get())); }
    members.push_back(Members(collection.Get()));
  }
  BStr defaultName;
  ASSERT_EQ(S_OK, Linked(kKsDefaultPropertyDefCollectionLink)->GetInternalName(&defaultName));
  EXPECT_EQ(u"DefaultUserPropertyDefCollection", Str(defaultName));
  LONG collections = -1;
  ASSERT_EQ(S_OK, Root()->GetChildCount(kKsPropertyDefCollectionsLink, &collections));

  // A user's display name and an added column stay; a second run adds nothing.
  {
    ComPtr<IKSStoredPropertyDefCollection> hotspots = StoredCollection(Named(cases[12].name).Get());
    ASSERT_EQ(S_OK, hotspots->put_DisplayName(BStr(u"My Hotspots"))) << Text();
    ComPtr<IKSTableViewCollection> definitions;
    ASSERT_EQ(S_OK, hotspots->get_PropertyDefs(&definitions)) << Text();
    ComPtr<DKSPropertyDef2> added;
    ASSERT_EQ(S_OK, Set(u"KSDocumentPropertySet")->GetPropertyDef(BStr(StoredName(u"_PET2_LOCAL_ISHYBRID")), &added)) << Text();
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = added.Detach();
    VARIANT none;
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(S_OK, definitions->Add(item.Get(), none, none, none)) << Text();
  }
  members[12] += 1;
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  LONG again = -1;
  ASSERT_EQ(S_OK, Root()->GetChildCount(kKsPropertyDefCollectionsLink, &again));
  EXPECT_EQ(collections, again);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> collection = c.name ? Named(c.name) : Linked(*c.link);
    ASSERT_TRUE(collection);
    EXPECT_EQ(members[i], Members(collection.Get()));
  }
  EXPECT_EQ(u"My Hotspots", DisplayName(Named(cases[12].name).Get()));
}

// A default collection that is not one of the environment's collections (a vault damaged by an older server) is
// no default: the registration makes the listed default user collection the default again.
TEST_F(EdmSchemaColumnCollections, ADefaultOutsideTheListIsReplaced) {
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSStoredPropertyDefCollection"), &cls)) << Text();
  OLECHAR wrapperClass[40];
  ASSERT_TRUE(StringFromGUID2(kKsStoredPropertyDefCollectionClassId, wrapperClass, 40));
  ASSERT_EQ(S_OK, cls->put_ProgID(BStr(wrapperClass))) << Text();
  ComPtr<IKSObject> stray;
  ASSERT_EQ(S_OK, section_->CreateObject(cls.Get(), 0, &stray)) << Text();
  // Owned by the environment as its collection A, but not one of its listed collections.
  ASSERT_EQ(S_OK, Root()->AddRelation(nullptr, stray.Get(), kKsPropertyDefCollectionLinkA, 1)) << Text();
  ASSERT_EQ(S_OK, Root()->AddRelation(nullptr, stray.Get(), kKsDefaultPropertyDefCollectionLink, 0)) << Text();
  BStr strayId;
  ASSERT_EQ(S_OK, stray->GetIDText(&strayId));
  ASSERT_EQ(S_OK, Register()) << Text();

  ComPtr<IKSObject> current = Linked(kKsDefaultPropertyDefCollectionLink);
  ASSERT_TRUE(current);
  BStr currentId, name;
  ASSERT_EQ(S_OK, current->GetIDText(&currentId));
  ASSERT_EQ(S_OK, current->GetInternalName(&name));
  EXPECT_NE(Str(strayId), Str(currentId));
  EXPECT_EQ(u"DefaultUserPropertyDefCollection", Str(name));
  LONG listed = 0;
  ASSERT_EQ(S_OK, Root()->HasChild(current.Get(), kKsPropertyDefCollectionsLink, &listed));
  EXPECT_TRUE(listed);
  ExpectColumns(current.Get(), edm::kKsStandardColumns.columns, edm::kKsStandardColumns.count);
}

// The five system reference types with their kinds; a kind a client spoilt is given back, a user's display name
// stays, and a second run makes none twice.
TEST_F(EdmSchemaColumnCollections, TheSystemReferenceTypesAreMadeOnceWithTheirKinds) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const struct {
    const char16_t* name;
    const char16_t* displayName;
    LONG kind;
  } types[] = {{u"DerivedTo", u"Derived To", edm::kDocRefKindDerivedTo},
               {u"ReplacedBy", u"Replaced By", edm::kDocRefKindReplacedBy},
               {u"DerivedFrom", u"Derived From", edm::kDocRefKindDerivedFrom},
               {u"ReplacementFor", u"Replacement For", edm::kDocRefKindReplacementFor},
               {u"MasterProjectCopy", u"Master Project Copy", edm::kDocRefKindMasterProjectCopy}};
  auto find = [&](const char16_t* name) {
    ComPtr<IKSObject> type;
    EXPECT_EQ(S_OK, Root()->FindChildByInternalName(kKsDocRefTypesLink, BStr(name), &type)) << WideToUtf8(name);
    return type;
  };
  for (const auto& expected : types) {
    SCOPED_TRACE(WideToUtf8(expected.name));
    ComPtr<IKSObject> type = find(expected.name);
    ASSERT_TRUE(type);
    EXPECT_EQ(expected.displayName, DisplayName(type.Get()));
    LONG kind = -1;
    EXPECT_EQ(S_OK, RefType(type.Get())->get_TypeOfDocRefType(&kind));
    EXPECT_EQ(expected.kind, kind);
  }
  {
    ComPtr<IKSDocRefType5> spoilt = RefType(find(u"ReplacedBy").Get());
    ASSERT_EQ(S_OK, spoilt->put_IsPart(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, spoilt->put_DisplayName(BStr(u"Superseded By"))) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  LONG count = -1;
  ASSERT_EQ(S_OK, Root()->GetChildCount(kKsDocRefTypesLink, &count));
  EXPECT_EQ(5, count);
  ComPtr<IKSDocRefType5> repaired = RefType(find(u"ReplacedBy").Get());
  LONG kind = -1;
  VARIANT_BOOL part = VARIANT_TRUE;
  EXPECT_EQ(S_OK, repaired->get_TypeOfDocRefType(&kind));
  EXPECT_EQ(S_OK, repaired->get_IsPart(&part));
  EXPECT_EQ(edm::kDocRefKindReplacedBy, kind);
  EXPECT_EQ(VARIANT_FALSE, part);
  EXPECT_EQ(u"Superseded By", DisplayName(find(u"ReplacedBy").Get()));
}

// A reference type that cannot be made fails the registration, and the collections made before it go with the
// revoked transaction.
TEST_F(EdmSchemaColumnCollections, AReferenceTypeThatCannotBeMadeLeavesNoCollectionBehind) {
  ComPtr<IKSClass> blocking;  // the class name a reference type needs is taken
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"MasterProjectCopy"), &blocking)) << Text();
  blocking.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_TRUE(FAILED(Register()));
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(Named(u"DefaultUserPropertyDefCollection"));
  EXPECT_FALSE(Linked(kKsArchivePropertyDefCollectionLink));
}

// A work-area template the vault holds gets the standard columns in its column collection and keeps its privileges;
// a second run adds nothing.
TEST_F(EdmSchemaColumnCollections, WorkAreaTemplatesGetTheStandardColumnsOnce) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ComPtr<IKSEDMEnvironment16> environment;
  ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &environment));
  ASSERT_EQ(S_OK, static_cast<edm::CKSEDMEnvironment*>(environment.Get())->InitializeMetaStore(metaStore_.Get()))
      << Text();
  // Templates are served as the vault server serves them.
  std::vector<DWORD> cookies;
  edm::KsRegisterWorkTemplateClasses(cookies);
  struct Revoke {
    std::vector<DWORD>& cookies;
    ~Revoke() {
      for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    }
  } revoke{cookies};
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, environment->NewWorkPackageTemplate(BStr(u"ReviewArea"), &made)) << Text();
  ComPtr<IKSObject> workTemplate;
  ASSERT_EQ(S_OK, Root()->FindChildByInternalName(kKsWorkPackageTemplatesLink, BStr(u"ReviewArea"), &workTemplate))
      << Text();
  ComPtr<IKSObject> columns;
  ASSERT_EQ(S_OK, workTemplate->GetUniqueChild(kKsLinkWorkPackageColumns, &columns)) << Text();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(S_OK, Register()) << Text();
    ExpectColumns(columns.Get(), edm::kKsStandardColumns.columns, edm::kKsStandardColumns.count);
    for (size_t i = 0; i < edm::kKsWorkPackageTemplatePrivilegeList.count; ++i) {
      const std::u16string key =
          std::u16string(edm::kKsWorkPackageTemplatePrivilegeList.descriptors[i].key) + u"_ReviewArea";
      EXPECT_TRUE(Privilege(key.c_str())) << WideToUtf8(key);
    }
  }
}

// The environment's special collections: made on first request, once; the archive and folder-search ones start
// as a copy of the default collection's items (none without a default), A and B empty.
TEST_F(EdmSchemaColumnCollections, SpecialCollectionsAreMadeOnceOnFirstRequest) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  using Getter = HRESULT (edm::CKSEDMEnvironment::*)(IDispatch**);
  struct Case {
    const char* what;
    Getter getter;
    const GUID* link;
    bool copiesDefault;
  };
  const Case cases[] = {
      {"archive", &edm::CKSEDMEnvironment::get_ArchivePropertyDefCollection, &kKsArchivePropertyDefCollectionLink,
       true},
      {"folder search", &edm::CKSEDMEnvironment::get_PreferredForFolderSearchPropertyDefCollection,
       &kKsFolderSearchPropertyDefCollectionLink, true},
      {"A", &edm::CKSEDMEnvironment::get_PropertyDefCollectionA, &kKsPropertyDefCollectionLinkA, false},
      {"B", &edm::CKSEDMEnvironment::get_PropertyDefCollectionB, &kKsPropertyDefCollectionLinkB, false},
  };
  const LONG defaults = Members(Linked(kKsDefaultPropertyDefCollectionLink).Get());
  ASSERT_LT(0, defaults);
  for (bool withDefault : {true, false}) {
    ComPtr<IKSEDMEnvironment16> made;
    ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &made));
    auto* environment = static_cast<edm::CKSEDMEnvironment*>(made.Get());
    ASSERT_EQ(S_OK, environment->InitializeMetaStore(metaStore_.Get())) << Text();
    if (!withDefault) { ASSERT_EQ(S_OK, environment->putref_DefaultStoredPropertyDefCollection(nullptr)) << Text(); }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withDefault ? " with default" : " without default"));
      ASSERT_EQ(S_OK, Root()->RemoveUniqueChild(*c.link)) << Text();
      EXPECT_EQ(E_POINTER, (environment->*c.getter)(nullptr));
      ComPtr<IDispatch> first, second;
      ASSERT_EQ(S_OK, (environment->*c.getter)(&first)) << Text();
      ASSERT_EQ(S_OK, (environment->*c.getter)(&second)) << Text();
      ComPtr<IKSObject> linked = Linked(*c.link);
      ASSERT_TRUE(linked);
      BStr firstId, secondId, linkedId;
      ComPtr<IKSStoredPropertyDefCollection> a, b;
      ASSERT_EQ(S_OK, first->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(&a)));
      ASSERT_EQ(S_OK, second->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(&b)));
      ASSERT_EQ(S_OK, a->get_ID(&firstId));
      ASSERT_EQ(S_OK, b->get_ID(&secondId));
      ASSERT_EQ(S_OK, linked->GetIDText(&linkedId));
      EXPECT_EQ(Str(firstId), Str(secondId));
      EXPECT_EQ(Str(linkedId), Str(firstId));
      EXPECT_EQ(c.copiesDefault && withDefault ? defaults : 0, Members(linked.Get()));
    }
    ASSERT_NO_FATAL_FAILURE(Open());  // the changes dropped: the next round starts from the registered vault
  }
}

// ---- Per-user stored collections

// ---- The navigation views and shared search queries

class EdmSchemaNavigationViews : public EdmSchemaColumnCollections {
 protected:
  ComPtr<IKSObject> View(const char16_t* name) {
    ComPtr<IKSObject> view;
    const HRESULT hr = Root()->FindChildByInternalName(kKsNavigationViewsLink, BStr(name), &view);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? view : nullptr;
  }
  static LONG Children(IKSObject* object, REFGUID link) {
    LONG count = -1;
    EXPECT_EQ(S_OK, object->GetChildCount(link, &count));
    return count;
  }
  static LONG Parents(IKSObject* object, REFGUID link) {
    LONG count = -1;
    EXPECT_EQ(S_OK, object->GetParentCount(link, &count));
    return count;
  }
  // The owner's column set holds the standard columns (and maybe more a user added).
  void ExpectStandardColumns(IKSObject* owner, REFGUID link) {
    ComPtr<IKSObject> columns;
    ASSERT_EQ(S_OK, owner->GetUniqueChild(link, &columns)) << Text();
    for (size_t i = 0; i < edm::kKsStandardColumns.count; ++i) {
      ComPtr<IKSObject> definition = Definition(edm::kKsStandardColumns.columns[i]);
      ASSERT_TRUE(definition);
      LONG held = 0;
      EXPECT_EQ(S_OK, columns->HasChild(definition.Get(), kKsPropertyDefCollectionMemberLink, &held));
      EXPECT_TRUE(held) << WideToUtf8(edm::kKsStandardColumns.columns[i].property);
    }
  }
  ComPtr<IKSEDMEnvironment16> Environment() {
    ComPtr<IKSEDMEnvironment16> environment;
    EXPECT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &environment));
    EXPECT_EQ(S_OK, static_cast<edm::CKSEDMEnvironment*>(environment.Get())->InitializeMetaStore(metaStore_.Get()))
        << Text();
    return environment;
  }
};

// The default views with their levels and filters, secured by the root context and usable by privilege; a second
// run makes nothing twice and a user's rename stays.
TEST_F(EdmSchemaNavigationViews, TheDefaultViewsAreMadeOnceWithTheirLevelsAndFilters) {
  const struct {
    const char16_t* name;
    const char16_t* displayName;
    LONG levels;
    LONG filters;
  } views[] = {{u"S_NAVVIEW_1_NAME", u"Document Type - File Type", 2, 0},
               {u"S_NAVVIEW_2_NAME", u"Under Revision By", 1, 0},
               {u"MyToDoList", u"My To-Do List", 1, 2},
               {u"AllToDoLists", u"All To-Do Lists", 2, 0},
               {u"StatusPerson", u"Status - Person", 2, 1}};
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSObject> renamed = View(u"AllToDoLists");
    ASSERT_TRUE(renamed);
    ASSERT_EQ(S_OK, renamed->PutDisplayName(BStr(u"Everyone's Lists"))) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run) {
      ASSERT_EQ(S_OK, Register()) << Text();
      ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
    }
    EXPECT_EQ(5, Children(Root().Get(), kKsNavigationViewsLink));
    for (const auto& expected : views) {
      SCOPED_TRACE(WideToUtf8(expected.name));
      ComPtr<IKSObject> view = View(expected.name);
      ASSERT_TRUE(view);
      const bool renamed = std::u16string_view(expected.name) == u"AllToDoLists";
      EXPECT_EQ(renamed ? u"Everyone's Lists" : std::u16string(expected.displayName), DisplayName(view.Get()));
      EXPECT_EQ(expected.levels, Children(view.Get(), kKsNavigationLevelsLink));
      EXPECT_EQ(expected.filters, Children(view.Get(), kKsPropertyFilterOwnerLink));
      EXPECT_EQ(1, Parents(view.Get(), kKsNavigationViewEnclosureLink));
      ExpectStandardColumns(view.Get(), kKsNavigationViewColumnsLink);
      const std::u16string key = std::u16string(u"PRIVILEGE_NAVIGATIONVIEW_USE_") + expected.name;
      EXPECT_TRUE(Privilege(key.c_str()));
    }
  }
}

// A default view whose display name a user's view carries is not made beside it.
TEST_F(EdmSchemaNavigationViews, AViewOfTheSameDisplayNameStandsForTheDefault) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSObject> view = View(u"S_NAVVIEW_2_NAME");
    ASSERT_TRUE(view);
    ASSERT_EQ(S_OK, view->PutInternalName(BStr(u"RevisionWatch"))) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_FALSE(View(u"S_NAVVIEW_2_NAME"));
  EXPECT_EQ(5, Children(Root().Get(), kKsNavigationViewsLink));
}

// Views and shared queries a vault holds already get the standard columns; a view that lost its securing
// context is secured by the root context again.
TEST_F(EdmSchemaNavigationViews, ExistingViewsAndSharedQueriesAreCompleted) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ComPtr<IKSObject> view, query;
  {
    ComPtr<IKSEDMEnvironment16> environment = Environment();
    auto persistent = [](IDispatch* made) {
      ComPtr<IUnknown> unknown;
      EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, made, &unknown));
      ComPtr<IKSObject> object;
      if (unknown) unknown->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
      return object;
    };
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, environment->NewNavigationView(BStr(u"ByProject"), &made)) << Text();
    view = persistent(made.Get());
    made.Reset();
    ASSERT_EQ(S_OK, environment->NewGlobalSearchQuery(BStr(u"Shared"), &made)) << Text();
    query = persistent(made.Get());
  }
  ASSERT_TRUE(view);
  ASSERT_TRUE(query);
  GUID viewId{}, queryId{};
  ASSERT_EQ(S_OK, view->GetID(&viewId));
  ASSERT_EQ(S_OK, query->GetID(&queryId));
  ComPtr<IKSObject> context;
  ASSERT_EQ(S_OK, view->GetUniqueParent(kKsNavigationViewEnclosureLink, &context)) << Text();
  ASSERT_EQ(S_OK, context->RemoveChild(view.Get(), kKsNavigationViewEnclosureLink)) << Text();
  context.Reset();
  view.Reset();
  query.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, section_->OpenObject(viewId, &view)) << Text();
  EXPECT_EQ(1, Parents(view.Get(), kKsNavigationViewEnclosureLink));
  ExpectStandardColumns(view.Get(), kKsNavigationViewColumnsLink);
  ASSERT_EQ(S_OK, section_->OpenObject(queryId, &query)) << Text();
  ExpectStandardColumns(query.Get(), kKsSearchQueryColumnsLink);
}

// A default view that cannot be made (a user's view carries its internal name as display name) fails the
// registration, and the transaction with everything the run wrote is revoked.
TEST_F(EdmSchemaNavigationViews, AViewThatCannotBeMadeFailsTheRegistration) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSObject> view = View(u"StatusPerson");
    ASSERT_TRUE(view);
    ASSERT_EQ(S_OK, view->PutInternalName(BStr(u"Mine"))) << Text();
    ASSERT_EQ(S_OK, view->PutDisplayName(BStr(u"StatusPerson"))) << Text();
    ComPtr<IKSObject> toDo = View(u"MyToDoList");
    ASSERT_TRUE(toDo);
    ComPtr<IKSObject> filter;
    ASSERT_EQ(S_OK, toDo->FindChildByInternalName(kKsPropertyFilterOwnerLink, BStr(u"S_NAVVIEW_3_FILTER_2_NAME"),
                                                  &filter))
        << Text();
    ASSERT_EQ(S_OK, toDo->RemoveChild(filter.Get(), kKsPropertyFilterOwnerLink)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, Register());
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(View(u"StatusPerson"));
  ComPtr<IKSObject> toDo = View(u"MyToDoList");
  ASSERT_TRUE(toDo);
  EXPECT_EQ(1, Children(toDo.Get(), kKsPropertyFilterOwnerLink));  // the filter added before the failure is gone
}

class EdmUserCollections : public EdmAccountsTest<EdmSchemaColumnCollections> {
 protected:
  // The environment over the meta store of section (a section one account opened).
  static ComPtr<IKSEDMEnvironment16> EnvironmentOf(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSEDMEnvironment16> made;
    EXPECT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &made));
    EXPECT_EQ(S_OK, static_cast<edm::CKSEDMEnvironment*>(made.Get())->InitializeMetaStore(metaStore.Get())) << Text();
    return made;
  }
  static std::u16string NameOf(IDispatch* collection) {
    ComPtr<IKSStoredPropertyDefCollection> stored;
    EXPECT_EQ(S_OK, collection->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(&stored)));
    BStr name;
    if (stored) { EXPECT_EQ(S_OK, stored->get_Name(&name)); }
    return Str(name);
  }
};

// One account's own collection is its own: another account sees the default. Without own collection or default:
// KSEDM_E_NOUSERPDC followed by the default's message.
TEST_F(EdmUserCollections, EachAccountHasItsOwnCollectionAndFallsBackToTheDefault) {
  ASSERT_EQ(S_OK, Register()) << Text();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSSection> section = SectionOf(kTestAlice);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ComPtr<IDispatch> own;
    ASSERT_EQ(S_OK, static_cast<edm::CKSEDMEnvironment*>(environment.Get())
                        ->NewSystemStoredPropertyDefCollection(u"AlicesColumns", &own)) << Text();
    ASSERT_EQ(S_OK, environment->putref_UserStoredPropertyDefCollection(own.Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const struct {
    uid_t who;
    const char16_t* expected;
  } cases[] = {{kTestAlice, u"AlicesColumns"}, {kTestBob, u"DefaultUserPropertyDefCollection"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who == kTestAlice ? "alice" : "bob");
    ComPtr<IKSSection> section = SectionOf(c.who);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    EXPECT_EQ(E_INVALIDARG, environment->get_UserStoredPropertyDefCollection(nullptr));
    ComPtr<IDispatch> collection;
    ASSERT_EQ(S_OK, environment->get_UserStoredPropertyDefCollection(&collection)) << Text();
    EXPECT_EQ(c.expected, NameOf(collection.Get()));
  }
  // Alice gives hers up and the vault has no default: none for her.
  ComPtr<IKSSection> section = SectionOf(kTestAlice);
  ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
  ASSERT_EQ(S_OK, environment->putref_UserStoredPropertyDefCollection(nullptr)) << Text();
  ASSERT_EQ(S_OK, environment->putref_DefaultStoredPropertyDefCollection(nullptr)) << Text();
  ComPtr<IDispatch> none;
  EXPECT_EQ(KSEDM_E_NOUSERPDC, environment->get_UserStoredPropertyDefCollection(&none));
  EXPECT_FALSE(none);
  const std::string text = Text();
  EXPECT_NE(std::string::npos, text.find(" ; ")) << text;
}

}  // namespace
