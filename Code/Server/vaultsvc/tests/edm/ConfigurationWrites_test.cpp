// What only an account that may change the vault's configuration makes and writes, tried as alice (who may) and bob
// (who may open and edit the vault's objects, but not change the configuration): objects of the configuration's
// classes made straight through a section, and every write of a work-area template with its states and transitions
// and of the field-path definition with its levels, branches and name parts. A work area's own copy of a state is
// its own, and drawing the next sequence number is every account's.
#include "AccountWritesTestSupport.h"
#include "DocumentTestModel.h"
#include "EnvironmentModelTest.h"
#include "fieldpath/KsFieldPathClasses.h"
#include "worktemplate/CKSWorkPackageState.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsFieldPath.h>
#include <vaultsvc/KsWorkTemplate.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ConfigurationWrites : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    edm::KsRegisterFieldPathClasses(cookies_);
  }
  static std::u16string Str(BSTR text) { return text ? std::u16string(text) : u""; }
  static std::u16string Number(LONG value) { return Utf8ToWide(std::to_string(value)); }
  static std::u16string Flag(VARIANT_BOOL value) { return value ? u"1" : u"0"; }
  static LONG CountOf(IUnknown* collection) {
    LONG count = -1;
    ComPtr<IKSTableViewCollection> typed = As<IKSTableViewCollection>(collection, IID_IKSTableViewCollection);
    if (typed) typed->get_Count(&count);
    return count;
  }
  static GUID IdOf(IUnknown* model) {
    GUID id{};
    EXPECT_EQ(S_OK, PersistentOf(model)->GetID(&id));
    return id;
  }
  // Removes the item of key from the live list list (an IDispatch a getter handed out).
  static HRESULT RemoveFrom(IDispatch* list, const char16_t* key) {
    ComPtr<IKSTableViewCollection> typed = As<IKSTableViewCollection>(list, IID_IKSTableViewCollection);
    return typed ? typed->Remove(VariantValue(key).Get()) : E_NOINTERFACE;
  }
  // A work-area template "Review" with the states "Open" (initial), "Done" and "Spare", the transition "Finish"
  // from "Open" to "Done", and a second template "Sub", made through the environment.
  void MakeTemplates(GUID* templateId, GUID* openId, GUID* finishId, GUID* subId) {
    ComPtr<IDispatch> made, sub;
    ASSERT_EQ(S_OK, environment_->NewWorkPackageTemplate(BStr(u"Review"), &made)) << Text();
    ASSERT_EQ(S_OK, environment_->NewWorkPackageTemplate(BStr(u"Sub"), &sub)) << Text();
    ComPtr<IKSWorkPackageTemplate> review = As<IKSWorkPackageTemplate>(made.Get(), IID_IKSWorkPackageTemplate);
    ASSERT_TRUE(review);
    ComPtr<IKSWorkPackageState> open, done, spare;
    ASSERT_EQ(S_OK, review->NewState(BStr(u"Open"), &open)) << Text();
    ASSERT_EQ(S_OK, open->put_Kind(1)) << Text();
    ASSERT_EQ(S_OK, review->NewState(BStr(u"Done"), &done)) << Text();
    ASSERT_EQ(S_OK, done->put_Kind(2)) << Text();
    ASSERT_EQ(S_OK, review->NewState(BStr(u"Spare"), &spare)) << Text();
    ComPtr<IKSWorkPackageTransition> finish;
    ASSERT_EQ(S_OK, review->NewTransition(BStr(u"Finish"), &finish)) << Text();
    ASSERT_EQ(S_OK, finish->put_SourceState(open.Get())) << Text();
    ASSERT_EQ(S_OK, finish->put_TargetState(done.Get())) << Text();
    *templateId = IdOf(review.Get());
    *openId = IdOf(open.Get());
    *finishId = IdOf(finish.Get());
    *subId = IdOf(sub.Get());
  }
  // A state "Own" held by an object of template's own class (a work area of the kind, as far as the state can tell).
  GUID MakeWorkAreaState(REFGUID templateId) {
    ComPtr<IKSObject> templateObject;
    EXPECT_EQ(S_OK, section_->OpenObject(templateId, &templateObject)) << Text();
    ComPtr<IDispatch> typed, cls;
    EXPECT_EQ(S_OK, templateObject->GetTypedObject(&typed)) << Text();
    EXPECT_EQ(S_OK, As<IKSWorkPackageTemplate>(typed.Get(), IID_IKSWorkPackageTemplate)->get_Class(&cls)) << Text();
    ComPtr<IKSObject> workArea, stateObject;
    EXPECT_EQ(S_OK, section_->CreateObject(cls.Get(), 0, &workArea)) << Text();
    ComPtr<IKSClass> stateClass;
    EXPECT_EQ(S_OK, MetaStore()->GetClass(BStr(u"KSWorkPackageState"), &stateClass)) << Text();
    EXPECT_EQ(S_OK, section_->CreateObject(stateClass.Get(), 0, &stateObject)) << Text();
    CKSError creator;
    ComPtr<IKSWorkPackageState> state;
    EXPECT_EQ(S_OK, edm::CKSWorkPackageState::CreateNew(creator, nullptr, stateObject.Get(), workArea.Get(), u"Own",
                                                         &state));
    EXPECT_EQ(S_OK, workArea->AddRelation(nullptr, stateObject.Get(), kKsLinkWorkPackageStates, 1)) << Text();
    GUID id{};
    EXPECT_EQ(S_OK, stateObject->GetID(&id));
    return id;
  }
  // The vault's field-path definition with the branch-point level "First", its branch "North" and the name part
  // "Part", made through the environment.
  void MakeFieldPath(GUID* definitionId, GUID* levelId, GUID* branchId, GUID* partId) {
    ASSERT_EQ(S_OK, environment_->CreateFieldPathDefinition()) << Text();
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, environment_->get_FieldPathDefinition(&made)) << Text();
    ComPtr<IKSFieldPathDefinition3> definition =
        As<IKSFieldPathDefinition3>(made.Get(), IID_IKSFieldPathDefinition3);
    ASSERT_TRUE(definition);
    ComPtr<IKSFieldPathLevel> level;
    ASSERT_EQ(S_OK, definition->AddLevel(BStr(u"First"), -1, &level)) << Text();
    ASSERT_EQ(S_OK, level->put_IsBranchPoint(VARIANT_TRUE)) << Text();
    ComPtr<IKSFieldPathBranch> branch;
    ASSERT_EQ(S_OK, level->AddBranch(BStr(u"North"), &branch)) << Text();
    ComPtr<IKSFieldPathNamePart> part;
    ASSERT_EQ(S_OK, definition->AddNamePart(BStr(u"Part"), &part)) << Text();
    *definitionId = IdOf(definition.Get());
    *levelId = IdOf(level.Get());
    *branchId = IdOf(branch.Get());
    *partId = IdOf(part.Get());
  }
  ComPtr<IKSMetaStore> MetaStore() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    return metaStore;
  }
  // The configuration's descriptor as the environment gives it, also on what the test's account made before (what an
  // account makes is its own), then the accounts' rights (EnvironmentModelTest::SecureForAccounts).
  void SecureForAccounts() {
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ASSERT_EQ(S_OK, EdmTestSecureConfiguration(section_.Get(), descriptor.Get())) << Text();
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SecureForAccounts());
  }
  // The tables have live-list rows, which answer a refused change with the list's own codes.
  template <class Face>
  void ExpectOnlyAliceWrites(REFGUID id, REFIID iid, const std::vector<KsTestWriteRow<Face>>& rows,
                             const std::function<std::u16string(Face*)>& read) {
    KsTestExpectOnlyAliceWrites<Face>(store_.Get(), id, iid, rows, read, kKsTestListRefusals);
  }
};

// The section makes objects of the configuration's classes (the document model's and the schema's own kinds) only
// for one who may change the configuration, whichever way they are asked for: bob is refused each, alice makes each.
// The objects accounts make as they work are bob's to make as well.
TEST_F(ConfigurationWrites, TheConfigurationsObjectsAreMadeThroughASectionOnlyByWhoMayChangeIt) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  const struct {
    const char16_t* className;  // null: the schema's kind
    LONG kind;
    bool configuration;
  } rows[] = {
      {u"KSDocumentType", 0, true},      {u"KSWorkflowDef", 0, true},          {u"KSWorkflowState", 0, true},
      {u"KSWorkflowTransition", 0, true}, {u"ICProjectDefinition", 0, true},   {u"ICProjectWorkflowState", 0, true},
      {u"KSWorkPackageTemplate", 0, true}, {u"KSFieldPathDefinition", 0, true}, {u"KSFieldPathLevel", 0, true},
      {u"KSFolderType", 0, true},        {u"KSNavigationView", 0, true},       {u"KSDocRefType", 0, true},
      {nullptr, 2, true},  // classes
      {nullptr, 4, true},  // property sets
      {nullptr, 8, true},  // privileges
      {nullptr, 9, true},  // user roles
      {nullptr, 11, true},  // lookup lists
      {nullptr, 13, true},  // field-path lists
      {u"KSDocument", 0, false},         {u"KSFolder", 0, false},              {u"KSStoredSearchQuery", 0, false},
      {u"KSSelection", 0, false},        {u"KSDocumentTemplate", 0, false},    {u"KSWorkPackageState", 0, false},
      {u"KSPropertyFilter", 0, false},
      {nullptr, 3, false},  // property definitions
      {nullptr, 7, false},  // contexts
  };
  for (const uid_t uid : {kTestBob, kTestAlice}) {
    SCOPED_TRACE(uid == kTestBob ? "bob" : "alice");
    // One section for every row: nothing of it is committed.
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.className ? WideToUtf8(row.className) : "kind " + std::to_string(row.kind));
      ComPtr<IKSObject> made;
      HRESULT hr = E_UNEXPECTED;
      if (row.className) {
        ComPtr<IKSClass> cls;
        ASSERT_EQ(S_OK, metaStore->GetClass(BStr(row.className), &cls)) << Text();
        hr = section->CreateObject(cls.Get(), 0, &made);
      } else {
        GUID classId{};
        ASSERT_EQ(S_OK, As<IKSExtendedMetaStore>(metaStore.Get(), IID_IKSExtendedMetaStore)
                            ->GetBootstrapClassID(row.kind, &classId)) << Text();
        hr = As<IKSExtendedSection>(section.Get(), IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &made);
      }
      const bool refused = row.configuration && uid == kTestBob;
      EXPECT_EQ(refused ? E_ACCESSDENIED : S_OK, hr) << Text();
      EXPECT_EQ(refused, made == nullptr);
    }
  }
}

// A work-area template is a shared definition: bob is refused its names, settings, the editor's data, new states and
// transitions and a change of its states' list, and the template stays as it was; alice's same writes are taken.
TEST_F(ConfigurationWrites, EveryWriteOfAWorkAreaTemplateIsRefusedToWhoMayNotChangeTheConfiguration) {
  GUID templateId{}, openId{}, finishId{}, subId{};
  ASSERT_NO_FATAL_FAILURE(MakeTemplates(&templateId, &openId, &finishId, &subId));
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  using Template = IKSWorkPackageTemplate3;
  const std::vector<KsTestWriteRow<Template>> rows = {
      {"DisplayName", [](Template* t) { return t->put_DisplayName(BStr(u"Approval")); }},
      {"Description", [](Template* t) { return t->put_Description(BStr(u"changed")); }},
      {"MaintainHistory", [](Template* t) { return t->put_MaintainHistory(VARIANT_TRUE); }},
      {"RetainHistory", [](Template* t) { return t->put_RetainHistory(VARIANT_TRUE); }},
      {"VaultLevelAllowed", [](Template* t) { return t->put_VaultLevelAllowed(VARIANT_TRUE); }},
      {"GUIData", [](Template* t) { return t->put_GUIData(VariantValue(u"layout").Get()); }},
      {"OnImportDocument",
       [](Template* t) { return As<IKSWorkIsolationMode2>(t, IID_IKSWorkIsolationMode2)->put_OnImportDocument(1); }},
      {"WorkIsolationMode", [](Template* t) { return t->put_WorkIsolationMode(VARIANT_FALSE); }},
      {"NewState",
       [](Template* t) {
         ComPtr<IKSWorkPackageState> made;
         return t->NewState(BStr(u"Check"), &made);
       }},
      {"NewTransition",
       [](Template* t) {
         ComPtr<IKSWorkPackageTransition> made;
         return t->NewTransition(BStr(u"Again"), &made);
       }},
      {"StatesRemove",
       [](Template* t) {
         ComPtr<IDispatch> states;
         HRESULT hr = t->get_States(&states);
         return SUCCEEDED(hr) ? RemoveFrom(states.Get(), u"Spare") : hr;
       }},
      {"Name", [](Template* t) { return t->put_Name(BStr(u"Approval")); }},
  };
  const auto read = [](Template* t) {
    BStr name, display, description;
    VARIANT_BOOL maintain = VARIANT_FALSE, retain = VARIANT_FALSE, vaultLevel = VARIANT_FALSE,
                 isolated = VARIANT_FALSE;
    LONG import = -1;
    VariantValue data;
    ComPtr<IDispatch> states, transitions;
    EXPECT_EQ(S_OK, t->get_Name(&name));
    EXPECT_EQ(S_OK, t->get_DisplayName(&display));
    EXPECT_EQ(S_OK, t->get_Description(&description));
    EXPECT_EQ(S_OK, t->get_MaintainHistory(&maintain));
    EXPECT_EQ(S_OK, t->get_RetainHistory(&retain));
    EXPECT_EQ(S_OK, t->get_VaultLevelAllowed(&vaultLevel));
    EXPECT_EQ(S_OK, t->get_WorkIsolationMode(&isolated));
    EXPECT_EQ(S_OK, As<IKSWorkIsolationMode2>(t, IID_IKSWorkIsolationMode2)->get_OnImportDocument(&import));
    EXPECT_EQ(S_OK, t->get_GUIData(data.Ptr()));
    EXPECT_EQ(S_OK, t->get_States(&states));
    EXPECT_EQ(S_OK, t->get_Transitions(&transitions));
    return Str(name.Get()) + u"|" + Str(display.Get()) + u"|" + Str(description.Get()) + u"|" + Flag(maintain) +
           Flag(retain) + Flag(vaultLevel) + Flag(isolated) + u"|" + Number(import) + u"|" +
           (data.Type() == VT_BSTR ? Str(data.Get().bstrVal) : u"-") + u"|" + Number(CountOf(states.Get())) + u"|" +
           Number(CountOf(transitions.Get()));
  };
  ExpectOnlyAliceWrites<Template>(templateId, IID_IKSWorkPackageTemplate3, rows, read);
}

// A template's states and transitions are its definition too: bob is refused their names, settings, ends and lists;
// alice's same writes are taken. A state a work area holds (its own copy) is the work area's: bob, who may edit it,
// renames it.
TEST_F(ConfigurationWrites, ATemplatesStatesAndTransitionsAreItsConfigurationAWorkAreasCopyIsItsOwn) {
  GUID templateId{}, openId{}, finishId{}, subId{};
  ASSERT_NO_FATAL_FAILURE(MakeTemplates(&templateId, &openId, &finishId, &subId));
  const GUID ownId = MakeWorkAreaState(templateId);
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  using State = IKSWorkPackageState;
  const std::vector<KsTestWriteRow<State>> stateRows = {
      {"DisplayName", [](State* s) { return s->put_DisplayName(BStr(u"Opened")); }},
      {"Kind", [](State* s) { return s->put_Kind(2); }},
      {"RequireChangeThroughSubWP", [](State* s) { return s->put_RequireChangeThroughSubWP(VARIANT_TRUE); }},
      {"AllowedTemplatesAdd",
       [&](State* s) {
         ComPtr<IDispatch> allowed;
         HRESULT hr = s->get_AllowedTemplates(&allowed);
         ComPtr<IKSWorkPackageTemplate> sub;
         if (SUCCEEDED(hr)) hr = s->GetTemplate(BStr(CvGuidToString(subId).c_str()), &sub);
         VariantValue item, none;
         none.Ptr()->vt = VT_ERROR;
         none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
         if (SUCCEEDED(hr)) hr = sub->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal));
         if (SUCCEEDED(hr)) item.Ptr()->vt = VT_DISPATCH;
         return SUCCEEDED(hr) ? As<IKSTableViewCollection>(allowed.Get(), IID_IKSTableViewCollection)
                                    ->Add(item.Get(), none.Get(), none.Get(), none.Get())
                              : hr;
       }},
  };
  const auto readState = [](State* s) {
    BStr name;
    LONG kind = 0;
    VARIANT_BOOL require = VARIANT_FALSE;
    VariantValue security;
    ComPtr<IDispatch> allowed;
    EXPECT_EQ(S_OK, s->get_DisplayName(&name));
    EXPECT_EQ(S_OK, s->get_Kind(&kind));
    EXPECT_EQ(S_OK, s->get_RequireChangeThroughSubWP(&require));
    EXPECT_EQ(S_OK, s->get_SecurityData1(security.Ptr()));
    EXPECT_EQ(S_OK, s->get_AllowedTemplates(&allowed));
    return Str(name.Get()) + u"|" + Number(kind) + u"|" + Flag(require) + u"|" + Number(security.Type()) + u"|" +
           Number(CountOf(allowed.Get()));
  };
  ExpectOnlyAliceWrites<State>(openId, IID_IKSWorkPackageState, stateRows, readState);

  using Transition = IKSWorkPackageTransition2;
  const std::vector<KsTestWriteRow<Transition>> transitionRows = {
      {"DisplayName", [](Transition* t) { return t->put_DisplayName(BStr(u"Finished")); }},
      {"ChangedDocumentsAction", [](Transition* t) { return t->put_ChangedDocumentsAction(4); }},
      {"UnchangedDocumentsAction", [](Transition* t) { return t->put_UnchangedDocumentsAction(4); }},
      {"CreateBaseline", [](Transition* t) { return t->put_CreateBaseline(VARIANT_TRUE); }},
      {"CreateTargetBaseline", [](Transition* t) { return t->put_CreateTargetBaseline(VARIANT_TRUE); }},
      {"PictureIndex", [](Transition* t) { return t->put_PictureIndex(7); }},
      {"TargetState",
       [](Transition* t) {
         ComPtr<IKSWorkPackageState> source;
         HRESULT hr = t->get_SourceState(&source);
         return SUCCEEDED(hr) ? t->put_TargetState(source.Get()) : hr;
       }},
  };
  const auto readTransition = [](Transition* t) {
    BStr name, target;
    LONG changed = 0, unchanged = 0, picture = 0;
    VARIANT_BOOL baseline = VARIANT_FALSE, targetBaseline = VARIANT_FALSE;
    VariantValue security;
    ComPtr<IKSWorkPackageState> to;
    EXPECT_EQ(S_OK, t->get_DisplayName(&name));
    EXPECT_EQ(S_OK, t->get_ChangedDocumentsAction(&changed));
    EXPECT_EQ(S_OK, t->get_UnchangedDocumentsAction(&unchanged));
    EXPECT_EQ(S_OK, t->get_CreateBaseline(&baseline));
    EXPECT_EQ(S_OK, t->get_CreateTargetBaseline(&targetBaseline));
    EXPECT_EQ(S_OK, t->get_PictureIndex(&picture));
    EXPECT_EQ(S_OK, t->get_SecurityData(security.Ptr()));
    if (SUCCEEDED(t->get_TargetState(&to))) to->get_Name(&target);
    return Str(name.Get()) + u"|" + Number(changed) + Number(unchanged) + Number(picture) + u"|" + Flag(baseline) +
           Flag(targetBaseline) + u"|" + Number(security.Type()) + u"|" + Str(target.Get());
  };
  ExpectOnlyAliceWrites<Transition>(finishId, IID_IKSWorkPackageTransition2, transitionRows, readTransition);

  EXPECT_EQ(S_OK, KsTestWriteAs<State>(store_.Get(), kTestBob, ownId, IID_IKSWorkPackageState,
                                       [](State* s) { return s->put_DisplayName(BStr(u"Mine")); }))
      << Text();
}

// The field-path definition derives every account's folders and document names: bob is refused each write of the
// definition, its levels, branches and name parts (names, settings, new levels, branches and parts) and of the
// object layer's mirror of it, and they stay as they were; alice's same writes are taken. Drawing the next sequence
// number, as naming a new document does, is every account's.
TEST_F(ConfigurationWrites, EveryWriteOfTheFieldPathDefinitionIsRefusedToWhoMayNotChangeTheConfiguration) {
  GUID definitionId{}, levelId{}, branchId{}, partId{};
  ASSERT_NO_FATAL_FAILURE(MakeFieldPath(&definitionId, &levelId, &branchId, &partId));
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());

  using Definition = IKSFieldPathDefinition3;
  const std::vector<KsTestWriteRow<Definition>> definitionRows = {
      {"DisplayName", [](Definition* d) { return d->put_DisplayName(BStr(u"Plant layout")); }},
      {"DragDropAllowed", [](Definition* d) { return d->put_DragDropAllowed(VARIANT_TRUE); }},
      {"UserCanChangeDocName", [](Definition* d) { return d->put_UserCanChangeDocName(VARIANT_TRUE); }},
      {"ResetSequence", [](Definition* d) { return d->ResetSequence(40); }},
      {"DisableNormalFolder",
       [](Definition* d) {
         return As<IKSFieldPathFolderTypeAvailability>(d, IID_IKSFieldPathFolderTypeAvailability)
             ->put_DisableNormalFolder(VARIANT_TRUE);
       }},
      {"AddLevel",
       [](Definition* d) {
         ComPtr<IKSFieldPathLevel> made;
         return d->AddLevel(BStr(u"Zero"), 0, &made);
       }},
      {"AddNamePart",
       [](Definition* d) {
         ComPtr<IKSFieldPathNamePart> made;
         return d->AddNamePart(BStr(u"Second"), &made);
       }},
  };
  const auto readDefinition = [](Definition* d) {
    BStr name;
    VARIANT_BOOL dragDrop = VARIANT_FALSE, changeName = VARIANT_FALSE, disabled = VARIANT_FALSE;
    ComPtr<IKSTableViewCollection> levels, parts;
    EXPECT_EQ(S_OK, d->get_DisplayName(&name));
    EXPECT_EQ(S_OK, d->get_DragDropAllowed(&dragDrop));
    EXPECT_EQ(S_OK, d->get_UserCanChangeDocName(&changeName));
    EXPECT_EQ(S_OK, As<IKSFieldPathFolderTypeAvailability>(d, IID_IKSFieldPathFolderTypeAvailability)
                        ->get_DisableNormalFolder(&disabled));
    EXPECT_EQ(S_OK, d->get_Levels(&levels));
    EXPECT_EQ(S_OK, d->get_NameParts(&parts));
    return Str(name.Get()) + u"|" + Flag(dragDrop) + Flag(changeName) + Flag(disabled) + u"|" +
           Number(CountOf(levels.Get())) + u"|" + Number(CountOf(parts.Get()));
  };
  ExpectOnlyAliceWrites<Definition>(definitionId, IID_IKSFieldPathDefinition3, definitionRows, readDefinition);

  using Level = IKSFieldPathLevel;
  const std::vector<KsTestWriteRow<Level>> levelRows = {
      {"DisplayName", [](Level* l) { return l->put_DisplayName(BStr(u"Site")); }},
      {"IconIndex", [](Level* l) { return l->put_IconIndex(3); }},
      {"Required", [](Level* l) { return l->put_Required(VARIANT_TRUE); }},
      {"AddBranch",
       [](Level* l) {
         ComPtr<IKSFieldPathBranch> made;
         return l->AddBranch(BStr(u"South"), &made);
       }},
  };
  const auto readLevel = [](Level* l) {
    BStr name;
    LONG icon = 0;
    VARIANT_BOOL required = VARIANT_FALSE;
    ComPtr<IKSTableViewCollection> branches;
    EXPECT_EQ(S_OK, l->get_DisplayName(&name));
    EXPECT_EQ(S_OK, l->get_IconIndex(&icon));
    EXPECT_EQ(S_OK, l->get_Required(&required));
    EXPECT_EQ(S_OK, l->get_Branches(&branches));
    return Str(name.Get()) + u"|" + Number(icon) + Flag(required) + u"|" + Number(CountOf(branches.Get()));
  };
  ExpectOnlyAliceWrites<Level>(levelId, IID_IKSFieldPathLevel, levelRows, readLevel);

  using Branch = IKSFieldPathBranch;
  const std::vector<KsTestWriteRow<Branch>> branchRows = {
      {"DisplayName", [](Branch* b) { return b->put_DisplayName(BStr(u"Northern")); }},
      {"IconIndex", [](Branch* b) { return b->put_IconIndex(2); }},
      {"AddLevel",
       [](Branch* b) {
         ComPtr<IKSFieldPathLevel> made;
         return b->AddLevel(BStr(u"Deep"), -1, &made);
       }},
  };
  const auto readBranch = [](Branch* b) {
    BStr name;
    LONG icon = 0;
    ComPtr<IKSTableViewCollection> levels;
    EXPECT_EQ(S_OK, b->get_DisplayName(&name));
    EXPECT_EQ(S_OK, b->get_IconIndex(&icon));
    EXPECT_EQ(S_OK, b->get_Levels(&levels));
    return Str(name.Get()) + u"|" + Number(icon) + u"|" + Number(CountOf(levels.Get()));
  };
  ExpectOnlyAliceWrites<Branch>(branchId, IID_IKSFieldPathBranch, branchRows, readBranch);

  using Part = IKSFieldPathNamePart;
  const std::vector<KsTestWriteRow<Part>> partRows = {
      {"DisplayName", [](Part* p) { return p->put_DisplayName(BStr(u"Number")); }},
      {"MinChars", [](Part* p) { return p->put_MinChars(2); }},
      {"MaxChars", [](Part* p) { return p->put_MaxChars(9); }},
      {"Separator", [](Part* p) { return p->put_Separator(BStr(u"-")); }},
      {"FillCharacter", [](Part* p) { return p->put_FillCharacter(BStr(u"0")); }},
      {"IsSequenceNumber", [](Part* p) { return p->put_IsSequenceNumber(VARIANT_TRUE); }},
  };
  const auto readPart = [](Part* p) {
    BStr name, separator, fill;
    LONG minimum = 0, maximum = 0;
    VARIANT_BOOL sequence = VARIANT_FALSE;
    EXPECT_EQ(S_OK, p->get_DisplayName(&name));
    EXPECT_EQ(S_OK, p->get_MinChars(&minimum));
    EXPECT_EQ(S_OK, p->get_MaxChars(&maximum));
    EXPECT_EQ(S_OK, p->get_Separator(&separator));
    EXPECT_EQ(S_OK, p->get_FillCharacter(&fill));
    EXPECT_EQ(S_OK, p->get_IsSequenceNumber(&sequence));
    return Str(name.Get()) + u"|" + Number(minimum) + Number(maximum) + u"|" + Str(separator.Get()) +
           Str(fill.Get()) + Flag(sequence);
  };
  ExpectOnlyAliceWrites<Part>(partId, IID_IKSFieldPathNamePart, partRows, readPart);

  // The object layer's mirror of the tree, which it files folders by, is the same configuration.
  using Mirror = IKSComplexLookupList;
  const std::vector<KsTestWriteRow<Mirror>> mirrorRows = {
      {"DisplayName", [](Mirror* m) { return m->put_DisplayName(BStr(u"Mirrored")); }},
      {"ValuesLinkRole",
       [](Mirror* m) { return m->put_ValuesLinkRole(BStr(CvGuidToString(kKsRootFolderLink).c_str())); }},
      {"AddLevel",
       [](Mirror* m) {
         ComPtr<IKSComplexLookupListLevel> made;
         return m->AddLevel(BStr(u"Loose"), -1, &made);
       }},
  };
  const auto readMirror = [](Mirror* m) {
    BStr name, role;
    ComPtr<IDispatch> levels;
    EXPECT_EQ(S_OK, m->get_DisplayName(&name));
    EXPECT_EQ(S_OK, m->get_ValuesLinkRole(&role));
    EXPECT_EQ(S_OK, m->get_Levels(&levels));
    return Str(name.Get()) + u"|" + Str(role.Get()) + u"|" + Number(CountOf(levels.Get()));
  };
  GUID mirrorId{};
  {
    ComPtr<IKSSection> section = SectionOf(kTestAlice);
    ASSERT_TRUE(section);
    ComPtr<IKSObject> definitionObject, mirrorObject;
    ASSERT_EQ(S_OK, section->OpenObject(definitionId, &definitionObject)) << Text();
    ASSERT_EQ(S_OK, definitionObject->GetUniqueChild(kKsFieldPathListMirrorLink, &mirrorObject)) << Text();
    ASSERT_EQ(S_OK, mirrorObject->GetID(&mirrorId));
  }
  ExpectOnlyAliceWrites<Mirror>(mirrorId, IID_IKSComplexLookupList, mirrorRows, readMirror);

  LONG next = 0;
  EXPECT_EQ(S_OK, KsTestWriteAs<Definition>(store_.Get(), kTestBob, definitionId, IID_IKSFieldPathDefinition3,
                                            [&](Definition* d) { return d->get_NextSequenceNumber(&next); }))
      << Text();
  EXPECT_GT(next, 0);
}

}  // namespace
