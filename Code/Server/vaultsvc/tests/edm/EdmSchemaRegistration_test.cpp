// The document model's registration into a real vault: every class, property set and definition of the schema
// tables lands in the meta store as the tables say; a second run adds nothing; a vault holding part of the schema
// is completed without losing what it held; a failure partway leaves nothing behind; and the storages, class
// privileges, enclosures and vault-wide privilege lists are installed, granted to the vault's roles as their
// descriptors say.
#include <Com/VariantValue.h>
#include <gtest/gtest.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <map>
#include <set>
#include <string>

#include "CKSEDMRegister.h"
#include "EdmTestModel.h"
#include "KsPropertyNames.h"
#include "KsRegistration.h"
#include "KsSchemaTables.h"
#include "SectionTestSupport.h"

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
  if (items) EXPECT_EQ(S_OK, items->get_Count(&count));
  return count;
}

class EdmSchemaRegistration : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    // Views call their sinks late-bound, through the object layer's type library.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void Open() {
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

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSRoleBasedSecurityDefinition> security_;
};

TEST_F(EdmSchemaRegistration, InstallsEveryClassSetAndDefinitionAsTheTablesSay) {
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

}  // namespace
