// The project workflow of a project folder: a project definition "Job" whose workflow runs Start -> Plan -> Build ->
// Done (Build -> Plan its consensus transition "Back"), and the folder that is a "Job" project. The folder starts,
// moves by the transitions its managers execute, is rerouted and finished; refusals and failures after the first
// write leave its workflow data as they were.
#include "workflow/CICProjectWorkflow.h"
#include "environment/CKSEDMEnvironment.h"
#include "ConfigurableWorkflowTestModel.h"
#include "EdmAccountsTest.h"

#include <Com/ErrorInfo.h>
#include <objsrv/KsomRoleSecurity.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsProjectWorkflow.h>
#include <vaultsvc/KsSearch.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using cwtest::Names;

// A part its folder has not bound answers every call with the folder's "not initialized" error, the interlock
// check among them (it has no section to evaluate in).
TEST(ProjectWorkflowUnbound, EveryCallIsRefused) {
  EdmTestLoadMessages();
  ComPtr<EdmTestModel> owner;
  owner.Attach(new EdmTestModel());
  edm::CICProjectWorkflow* part = nullptr;
  ASSERT_EQ(S_OK, edm::CICProjectWorkflow::Create(owner->Error(), static_cast<IDispatch*>(owner.Get()), nullptr,
                                                  &part));
  ComPtr<IICProjectWorkflowState> state;
  ComPtr<IICProjectWorkflowDef> definition;
  ComPtr<IDispatch> object;
  BStr text;
  VariantValue value;
  LONG number = 0;
  VARIANT_BOOL blocked = VARIANT_TRUE;
  VARIANT none;
  none.vt = VT_EMPTY;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->get_CurrentState(&state));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->get_WorkflowDef(&definition));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->get_Status(&number));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->get_StatusText(&text));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->get_Managers(value.Ptr()));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->ChangeManagers(none));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->GetAvailableTransitions(&object));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->ExecuteTransition(nullptr, nullptr, none));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->GetTransitionAvailability(nullptr, &number));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->StartWorkflow(nullptr, nullptr, none));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->Reroute(nullptr, nullptr, none));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, part->CheckWorkflowInterlock(owner.Get(), nullptr, &blocked));
  EXPECT_EQ(VARIANT_FALSE, blocked);
  EXPECT_EQ(E_POINTER, part->get_CurrentState(nullptr));
  EXPECT_EQ(E_POINTER, part->CheckWorkflowInterlock(owner.Get(), nullptr, nullptr));
  part->Destroy();
}

class ProjectWorkflowFacetTest : public ConfigurableWorkflowTest {
 protected:
  enum { kStart, kPlan, kBuild, kDone };
  enum { kBegin, kGo, kFinish, kBack };

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConfigurableWorkflowTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    ASSERT_NO_FATAL_FAILURE(ReopenProject());
  }
  void TearDown() override {
    project_.Reset();
    ConfigurableWorkflowTest::TearDown();
  }
  void MakeProject() {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    CKSError creator;
    ComPtr<IICProjectDefinition> project;
    ASSERT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator, nullptr,
                                                         NewObject(u"ICProjectDefinition", nullptr).Get(),
                                                         PersistentOf(metaStore.Get()).Get(), u"Job", &project))
        << Text();
    ComPtr<IICProjectWorkflowDef> definition;
    ASSERT_EQ(S_OK, project->get_WorkflowDef(&definition)) << Text();
    ASSERT_EQ(S_OK, PersistentOf(definition.Get())->GetIDText(&projectIds_[8]));
    const std::pair<const char16_t*, LONG> states[] = {{u"Start", 1}, {u"Plan", 0}, {u"Build", 0}, {u"Done", 2}};
    std::vector<ComPtr<IICProjectWorkflowState>> made;
    for (auto [name, type] : states) {
      ComPtr<IICProjectWorkflowState> state;
      ASSERT_EQ(S_OK, definition->NewState(BStr(name), type, &state)) << Text();
      made.push_back(state);
    }
    ASSERT_EQ(S_OK, made[kBuild]->put_ProjStatusText(BStr(u"Being built"))) << Text();
    ASSERT_EQ(S_OK, made[kBuild]->put_ProjToDoAction(BStr(u"Build it"))) << Text();
    ASSERT_EQ(S_OK, made[kBuild]->put_AllowMultipleManagers(VARIANT_TRUE)) << Text();
    const struct {
      const char16_t* name;
      int from, to;
    } transitions[] = {{u"Begin", kStart, kPlan}, {u"Go", kPlan, kBuild}, {u"Finish", kBuild, kDone},
                       {u"Back", kBuild, kPlan}};
    std::vector<ComPtr<IICProjectWorkflowTransition>> links;
    for (const auto& t : transitions) {
      ComPtr<IICProjectWorkflowTransition> transition;
      ASSERT_EQ(S_OK, definition->NewTransition(BStr(t.name), made[static_cast<size_t>(t.from)].Get(),
                                                made[static_cast<size_t>(t.to)].Get(), &transition))
          << Text();
      links.push_back(transition);
    }
    ASSERT_EQ(S_OK, made[kBuild]->putref_ConsensusTransition(links[kBack].Get())) << Text();
    for (size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(S_OK, made[i]->get_ID(&projectIds_[i]));
      ASSERT_EQ(S_OK, links[i]->get_ID(&projectIds_[4 + i]));
    }
    ComPtr<IKSFolder> converted;
    ASSERT_EQ(S_OK, folder_->ConvertToProjectFolder(project.Get(), &converted)) << Text();
  }
  // A section of its own (the work so far committed) and the folder's project workflow.
  void ReopenProject() {
    project_.Reset();
    ASSERT_NO_FATAL_FAILURE(Reopen());
    project_ = As<IICProjectWorkflow4>(folder_.Get(), IID_IICProjectWorkflow4);
    ASSERT_TRUE(project_);
  }
  // A section of its own without committing the last one's work.
  void FreshProject() {
    project_.Reset();
    Forget();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    project_ = As<IICProjectWorkflow4>(folder_.Get(), IID_IICProjectWorkflow4);
    ASSERT_TRUE(project_);
  }
  template <class T>
  ComPtr<T> OpenProjectObject(int index, REFIID iid) {
    GUID id{};
    EXPECT_EQ(S_OK, section_->IdFromString(projectIds_[index].Get(), &id)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text(); }
    return As<T>(wrapper.Get(), iid);
  }
  ComPtr<IICProjectWorkflowState> PState(int i) {
    return OpenProjectObject<IICProjectWorkflowState>(i, IID_IICProjectWorkflowState);
  }
  ComPtr<IICProjectWorkflowTransition2> PTransition(int i) {
    return OpenProjectObject<IICProjectWorkflowTransition2>(4 + i, IID_IICProjectWorkflowTransition2);
  }
  ComPtr<IICProjectWorkflowDef> PDefinition() {
    return OpenProjectObject<IICProjectWorkflowDef>(8, IID_IICProjectWorkflowDef);
  }
  static VARIANT NoneGiven() {
    VARIANT none;
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    return none;
  }
  HRESULT Run(int transition, const char16_t* comment, const VARIANT& managers = NoneGiven()) {
    return project_->ExecuteTransition(PTransition(transition).Get(), BStr(comment).Get(), managers);
  }
  LONG PStatus() {
    LONG status = -1;
    EXPECT_EQ(S_OK, project_->get_Status(&status)) << Text();
    return status;
  }
  std::u16string PState() {
    ComPtr<IICProjectWorkflowState> state;
    if (FAILED(project_->get_CurrentState(&state))) return u"<none>";
    BStr id;
    EXPECT_EQ(S_OK, state->get_ID(&id));
    return Str(id);
  }
  std::u16string PManagers() {
    VariantValue value;
    EXPECT_EQ(S_OK, project_->get_Managers(value.Ptr())) << Text();
    if (value.Type() == VT_BSTR) return Str(BStr(value.Get().bstrVal));
    std::u16string joined;
    if (value.Type() == (VT_ARRAY | VT_BSTR)) {
      LONG upper = -1;
      SafeArrayGetUBound(value.Get().parray, 1, &upper);
      for (LONG i = 0; i <= upper; ++i) {
        BSTR name = nullptr;
        SafeArrayGetElement(value.Get().parray, &i, &name);
        joined += (i ? u"," : u"") + std::u16string(name ? name : u"");
        SysFreeString(name);
      }
    }
    return value.Type() == VT_EMPTY ? u"<empty>" : joined;
  }
  VariantValue FolderValue(const char16_t* name) {
    VariantValue value;
    ComPtr<IKSExtendedObject2> values =
        As<IKSExtendedObject2>(PersistentOf(folder_.Get()).Get(), IID_IKSExtendedObject2);
    EXPECT_EQ(S_OK, values->GetAttributeEx(1, BStr(name).Get(), value.Ptr())) << Text();
    return value;
  }
  std::u16string FolderText(const char16_t* name) {
    VariantValue value = FolderValue(name);
    return value.Type() == VT_BSTR ? Str(BStr(value.Get().bstrVal)) : u"<not text>";
  }
  struct PSnapshot {
    LONG status;
    std::u16string state, managers, statusText, comment, fileType;
    bool operator==(const PSnapshot&) const = default;
  };
  PSnapshot PTake() {
    BStr text;
    EXPECT_EQ(S_OK, project_->get_StatusText(&text)) << Text();
    return {PStatus(), PState(), PManagers(), Str(text), FolderText(u"KSProjectWorkflowPropertySet._COMMENT"),
            FolderText(u"KSFSObjectPropertySet._FILETYPE")};
  }
  // A property assignment of owner (a project state or transition) to the folder property set.name.
  void Assign(IUnknown* owner, const char16_t* set, const char16_t* name, const char16_t* value) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> properties;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(set), &properties)) << Text();
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(properties.Get(), IID_IKSPropertySet2)->GetPropertyDef(BStr(name), &definition))
        << Text();
    VariantValue text(value);
    ComPtr<IICPropertyAssignment> assignment;
    ASSERT_EQ(S_OK, As<IICWorkflowPropAssignments>(owner, IID_IICWorkflowPropAssignments)
                        ->NewAssignment(definition.Get(), text.Ptr(), nullptr, &assignment))
        << Text();
  }

  // A document in folder, in Draft of the document workflow, of the file type; its ID.
  GUID DocumentIn(IKSFolder* folder, const char16_t* fileType) {
    ComPtr<IKSObject> type, made;
    EXPECT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
    ComPtr<IKSDocument> document;
    CKSError error;
    EXPECT_EQ(S_OK, edm::CKSFolder::CreateDocumentEx(error, section_.Get(), nullptr, type.Get(), nullptr,
                                                     PersistentOf(folder).Get(), 0x1000, nullptr, State(1).Get(),
                                                     BStr(u"made").Get(), nullptr, &made, &document))
        << Text();
    GUID id{};
    if (!document) return id;
    EXPECT_EQ(S_OK, document->put_FileType(BStr(fileType))) << Text();
    EXPECT_EQ(S_OK, made->GetID(&id));
    return id;
  }

  BStr projectIds_[9];  // four states, four transitions, the workflow definition
  ComPtr<IICProjectWorkflow4> project_;
};

// Before the start: no state, no managers; the states a project cannot start in are refused; the start makes the
// starter the manager (the definition names no managers), writes the state's texts and the start time; a started
// project does not start again.
TEST_F(ProjectWorkflowFacetTest, AProjectStartsInAnOrdinaryStateOfItsDefinition) {
  ComPtr<IICProjectWorkflowState> none;
  EXPECT_EQ(KSEDM_E_NOTINPROJECTWORKFLOW, project_->get_CurrentState(&none));
  EXPECT_EQ(0, PStatus());
  EXPECT_EQ(u"<empty>", PManagers());
  VariantValue zed(u"zed");
  for (int refused : {kStart, kDone}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(KSEDM_E_INVALIDWORKFLOWSTATE, project_->StartWorkflow(PState(refused).Get(), BStr(u"go").Get(),
                                                                    zed.Get()));
  }
  EXPECT_EQ(E_INVALIDARG, project_->StartWorkflow(nullptr, BStr(u"go").Get(), zed.Get()));
  ASSERT_EQ(S_OK, project_->StartWorkflow(PState(kBuild).Get(), BStr(u"off we go").Get(), zed.Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(4096, PStatus());
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());
  EXPECT_EQ(User(), PManagers());
  BStr text, action;
  ASSERT_EQ(S_OK, project_->get_StatusText(&text)) << Text();
  ASSERT_EQ(S_OK, project_->get_ToDoAction(&action)) << Text();
  EXPECT_EQ(u"Being built", Str(text));
  EXPECT_EQ(u"Build it", Str(action));
  EXPECT_EQ(u"off we go", FolderText(u"KSProjectWorkflowPropertySet._COMMENT"));
  EXPECT_EQ(VT_DATE, FolderValue(u"__WORKFLOW_START").Type());
  ComPtr<IICProjectWorkflowDef> definition;
  ASSERT_EQ(S_OK, project_->get_WorkflowDef(&definition)) << Text();
  BStr id;
  ASSERT_EQ(S_OK, PersistentOf(definition.Get())->GetIDText(&id));
  EXPECT_EQ(Str(projectIds_[8]), Str(id));
  EXPECT_EQ(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW,
            project_->StartWorkflow(PState(kPlan).Get(), BStr(u"again").Get(), zed.Get()));
}

// A definition that wants its managers named refuses a start without them, and takes them when given.
TEST_F(ProjectWorkflowFacetTest, ManagersNamedAtTheStartWhereTheDefinitionWantsThem) {
  ASSERT_EQ(S_OK, PDefinition()->put_ManagerOption(1)) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  const PSnapshot before = PTake();
  EXPECT_EQ(E_INVALIDARG, project_->StartWorkflow(PState(kPlan).Get(), BStr(u"go").Get(), NoneGiven()));
  EXPECT_EQ(E_INVALIDARG, Run(kBegin, u"go"));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(FreshProject());
  EXPECT_TRUE(before == PTake());
  VariantValue two = Names({u"zed", u"amy"});
  ASSERT_EQ(S_OK, project_->StartWorkflow(PState(kPlan).Get(), BStr(u"go").Get(), two.Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(u"amy,zed", PManagers());
}

// The managers move the project along its transitions; the consensus transition of a state moves it only when the
// last manager takes it; the end state finishes the project, which then takes no transition any more.
TEST_F(ProjectWorkflowFacetTest, TransitionsMoveTheProjectAndTheConsensusWaitsForEveryManager) {
  const auto offered = [&] {
    ComPtr<IDispatch> list;
    EXPECT_EQ(S_OK, project_->GetAvailableTransitions(&list)) << Text();
    ComPtr<IKSTableViewCollectionBase> items = As<IKSTableViewCollectionBase>(list.Get(),
                                                                               IID_IKSTableViewCollectionBase);
    LONG count = 0;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
    std::u16string names;
    for (LONG i = 0; i < count; ++i) {
      VariantValue index(i), item;
      EXPECT_EQ(S_OK, items->Item(index.Get(), item.Ptr())) << Text();
      BStr name;
      ComPtr<IICProjectWorkflowTransition> transition =
          As<IICProjectWorkflowTransition>(item.Get().pdispVal, IID_IICProjectWorkflowTransition);
      if (transition) { EXPECT_EQ(S_OK, transition->get_DisplayName(&name)); }
      names += (i ? u"," : u"") + Str(name);
    }
    return names;
  };
  const std::u16string user = User();
  EXPECT_EQ(u"Begin", offered());
  LONG availability = -1;
  EXPECT_EQ(KSEDM_E_INVALIDWORKFLOWTRANSITION, project_->GetTransitionAvailability(PTransition(kGo).Get(),
                                                                                    &availability));
  ASSERT_EQ(S_OK, Run(kBegin, u"begun")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kPlan]), PState());
  EXPECT_EQ(user, PManagers());
  BStr text;
  ASSERT_EQ(S_OK, project_->get_StatusText(&text)) << Text();
  EXPECT_EQ(u"Plan", Str(text));  // no status text of its own: the state's name
  EXPECT_EQ(u"Go", offered());
  EXPECT_EQ(KSEDM_E_INVALIDWORKFLOWTRANSITION, Run(kFinish, u"too early"));
  ASSERT_EQ(S_OK, Run(kGo, u"going")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());

  // Two managers: the first to take Back only leaves the decision to the other.
  VariantValue both = Names({user.c_str(), u"zed"});
  ASSERT_EQ(S_OK, project_->ChangeManagers(both.Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  ASSERT_EQ(S_OK, project_->GetTransitionAvailability(PTransition(kBack).Get(), &availability)) << Text();
  EXPECT_EQ(1, availability);
  ASSERT_EQ(S_OK, project_->GetTransitionAvailability(PTransition(kFinish).Get(), &availability)) << Text();
  EXPECT_EQ(0, availability);
  ASSERT_EQ(S_OK, Run(kBack, u"my part")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());
  EXPECT_EQ(u"zed", PManagers());
  // No longer a manager, the user moves nothing and is offered nothing.
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Run(kFinish, u"not mine"));
  EXPECT_EQ(u"", offered());
  // The last manager's Back moves the project; the manager stays.
  VariantValue me(user.c_str());
  ASSERT_EQ(S_OK, project_->ChangeManagers(me.Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  ASSERT_EQ(S_OK, project_->GetTransitionAvailability(PTransition(kBack).Get(), &availability)) << Text();
  EXPECT_EQ(2, availability);
  ASSERT_EQ(S_OK, Run(kBack, u"back")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kPlan]), PState());
  EXPECT_EQ(user, PManagers());

  // Into the end state: finished, state, start and managers cleared, the end state's texts and the comment kept.
  ASSERT_EQ(S_OK, Run(kGo, u"again")) << Text();
  ASSERT_EQ(S_OK, Run(kFinish, u"done")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(1, PStatus());
  EXPECT_EQ(VT_NULL, FolderValue(u"__WORKFLOW_STATE").Type());
  EXPECT_EQ(VT_NULL, FolderValue(u"__WORKFLOW_START").Type());
  EXPECT_EQ(u"<empty>", PManagers());
  ASSERT_EQ(S_OK, project_->get_StatusText(&text)) << Text();
  EXPECT_EQ(u"Done", Str(text));
  EXPECT_EQ(u"done", FolderText(u"KSProjectWorkflowPropertySet._COMMENT"));
  ComPtr<IDispatch> list;
  EXPECT_EQ(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW, project_->GetAvailableTransitions(&list));
  EXPECT_EQ(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW, project_->GetTransitionAvailability(PTransition(kBegin).Get(),
                                                                                     &availability));
  EXPECT_EQ(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW, Run(kBegin, u"restart"));
}

// Property assignments of the target state and then of the transition are written onto the folder: a placeholder
// becomes the user's name, a number text the number. A transition that fails at any step (a condition the folder
// does not meet, an assignment that cannot be written after the state was) leaves the folder as it was.
TEST_F(ProjectWorkflowFacetTest, AssignmentsAreWrittenAndAFailedTransitionChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Assign(PState(kPlan).Get(), u"KSFSObjectPropertySet", u"_FILETYPE", u"%CURRENTUSER%"));
  ASSERT_NO_FATAL_FAILURE(Assign(PTransition(kBegin).Get(), u"KSFSObjectPropertySet", u"_SIZE", u"7"));
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  ASSERT_EQ(S_OK, Run(kBegin, u"begun")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(User(), FolderText(u"KSFSObjectPropertySet._FILETYPE"));
  VariantValue size = FolderValue(u"KSFSObjectPropertySet._SIZE");
  ASSERT_EQ(VT_I4, size.Type());
  EXPECT_EQ(7, size.Get().lVal);

  const PSnapshot before = PTake();
  const struct {
    const char* what;
    std::function<void()> arrange;
    HRESULT expected;
  } cases[] = {
      {"a condition the folder does not meet",
       [&] {
         ComPtr<IICProjectWorkflowTransition2> go = PTransition(kGo);
         ASSERT_EQ(S_OK, go->put_EvalFilterConditions(VARIANT_TRUE)) << Text();
         ComPtr<IKSWorkflowCondition> condition;
         ASSERT_EQ(S_OK, As<IKSWorkflowFilter>(go.Get(), IID_IKSWorkflowFilter)->NewCondition(BStr(u"dwg"), &condition))
             << Text();
         ComPtr<IKSMetaStore> metaStore;
         ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
         ComPtr<IKSPropertySet> set;
         ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
         ComPtr<DKSPropertyDef2> fileType;
         ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)
                             ->GetPropertyDef(BStr(u"_FILETYPE"), &fileType))
             << Text();
         ASSERT_EQ(S_OK, condition->putref_PropertyDef(fileType.Get())) << Text();
         ASSERT_EQ(S_OK, condition->put_Operator(1)) << Text();
         ASSERT_EQ(S_OK, condition->put_Value(VariantValue(u"dwg").Get())) << Text();
         ASSERT_EQ(S_OK, condition->put_Scope(1)) << Text();
         ASSERT_EQ(S_OK, condition->put_CanBeOverridden(VARIANT_FALSE)) << Text();
       },
       KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION},
      {"an assignment the folder cannot take, after the state was written",
       [&] {
         ASSERT_EQ(S_OK, PTransition(kGo)->put_EvalFilterConditions(VARIANT_FALSE)) << Text();
         ASSERT_NO_FATAL_FAILURE(Assign(PTransition(kGo).Get(), u"KSFSObjectPropertySet", u"_SIZE", u"%CURRENTUSER%"));
       },
       E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    ASSERT_NO_FATAL_FAILURE(ReopenProject());
    const HRESULT hr = Run(kGo, u"tried");
    if (c.expected == E_FAIL) {
      EXPECT_TRUE(FAILED(hr)) << Text();
    } else {
      EXPECT_EQ(c.expected, hr) << Text();
    }
    section_->Commit();  // a caller that commits whatever happened keeps nothing of it
    ASSERT_NO_FATAL_FAILURE(FreshProject());
    EXPECT_TRUE(before == PTake()) << WideToUtf8(PTake().state);
  }
}

// Rerouting moves a running project to any ordinary state of its definition, replacing the managers when given and
// keeping them otherwise; a state that keeps one manager refuses two; manager changes need names.
TEST_F(ProjectWorkflowFacetTest, ReroutingAndManagerChanges) {
  VARIANT none = NoneGiven();
  EXPECT_EQ(KSEDM_E_NOTINPROJECTWORKFLOW, project_->Reroute(PState(kBuild).Get(), BStr(u"x").Get(), none));
  ASSERT_EQ(S_OK, Run(kBegin, u"begun")) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  const PSnapshot before = PTake();
  VariantValue two = Names({u"zed", u"amy"});
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } refused[] = {
      {"the initial state", [&] { return project_->Reroute(PState(kStart).Get(), BStr(u"x").Get(), none); },
       KSEDM_E_INVALIDWORKFLOWSTATE},
      {"the end state", [&] { return project_->Reroute(PState(kDone).Get(), BStr(u"x").Get(), none); },
       KSEDM_E_INVALIDWORKFLOWSTATE},
      {"two managers for a state of one",
       [&] { return project_->Reroute(PState(kPlan).Get(), BStr(u"x").Get(), two.Get()); }, E_INVALIDARG},
      {"no managers", [&] { return project_->ChangeManagers(none); }, E_INVALIDARG},
      {"a name of two persons", [&] { return project_->ChangeManagers(VariantValue(u"amy*zed").Get()); },
       E_INVALIDARG},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.call()) << Text();
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(FreshProject());
    EXPECT_TRUE(before == PTake());
  }
  ASSERT_EQ(S_OK, project_->Reroute(PState(kBuild).Get(), BStr(u"moved").Get(), none)) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());
  EXPECT_EQ(User(), PManagers());
  EXPECT_EQ(u"moved", FolderText(u"KSProjectWorkflowPropertySet._COMMENT"));
  ASSERT_EQ(S_OK, project_->RerouteEx(PState(kPlan).Get(), BStr(u"over").Get(), VariantValue(u"amy").Get(),
                                      VARIANT_TRUE))
      << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(Str(projectIds_[kPlan]), PState());
  EXPECT_EQ(u"amy", PManagers());
  ASSERT_EQ(S_OK, project_->ChangeManagers(two.Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  EXPECT_EQ(u"amy,zed", PManagers());
}

// An interlock filter the project does not pass is reported blocked with the failing interlock listed once; an
// empty filter passes.
TEST_F(ProjectWorkflowFacetTest, AnInterlockCheckNamesTheFailingInterlocksOnce) {
  ASSERT_EQ(S_OK, Run(kBegin, u"begun")) << Text();
  {
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&definition)) << Text();
    ComPtr<IKSWorkflowInterlock> interlock;
    ASSERT_EQ(S_OK, As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition)
                        ->AddWorkflowInterlock(0, BStr(u"Permits"), &interlock))
        << Text();
    ASSERT_EQ(S_OK, interlock->SetSourceAndScope(1, 3)) << Text();  // no sub-project may pass
    ComPtr<IKSFolder> subProject;
    ASSERT_EQ(S_OK, folder_->NewProjectFolder(definition.Get(), BStr(u"Phase").Get(), &subProject)) << Text();
    ComPtr<IICWorkflowInterlockFilter> filter =
        As<IICWorkflowInterlockFilter>(PTransition(kGo).Get(), IID_IICWorkflowInterlockFilter);
    for (int i = 0; i < 2; ++i) {
      ComPtr<IICWorkflowInterlockCondition> condition;
      ASSERT_EQ(S_OK, filter->NewCondition(BStr(u"Permits"), 1, VARIANT_FALSE, -1, &condition)) << Text();
    }
  }
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  VARIANT_BOOL blocked = VARIANT_FALSE;
  ComPtr<IDispatch> failing;
  ASSERT_EQ(S_OK, project_->CheckWorkflowInterlock(PTransition(kGo).Get(), &failing, &blocked)) << Text();
  EXPECT_EQ(VARIANT_TRUE, blocked);
  ComPtr<IKSTableViewCollectionBase> list = As<IKSTableViewCollectionBase>(failing.Get(),
                                                                            IID_IKSTableViewCollectionBase);
  ASSERT_TRUE(list);
  LONG count = 0;
  ASSERT_EQ(S_OK, list->get_Count(&count));
  EXPECT_EQ(1, count);
  // The listed interlock tells why it blocked: the sub-project that exists.
  VariantValue item;
  ASSERT_EQ(S_OK, list->Item(VariantValue(u"Permits").Get(), item.Ptr())) << Text();
  ASSERT_EQ(VT_DISPATCH, item.Type());
  ComPtr<IKSWFInterlockEvaluationResult> outcome =
      As<IKSWFInterlockEvaluationResult>(item.Get().pdispVal, IID_IKSWFInterlockEvaluationResult);
  ASSERT_TRUE(outcome);
  LONG code = 0;
  ComPtr<IUnknown> objects;
  ASSERT_EQ(S_OK, outcome->GetResult(&code, &objects));
  EXPECT_EQ(KSEDM_E_WFINTERLOCKSOMEOBJECTSEXIST, code);
  ComPtr<IKSObjectQuery> concerned = As<IKSObjectQuery>(objects.Get(), IID_IKSObjectQuery);
  ASSERT_TRUE(concerned);
  LONG held = 0;
  ASSERT_EQ(S_OK, concerned->get_Count(&held));
  EXPECT_EQ(1, held);
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Run(kGo, u"held"));
  // Begin has no interlock conditions: it passes, with an empty list.
  failing.Reset();
  ASSERT_EQ(S_OK, project_->CheckWorkflowInterlock(PTransition(kBegin).Get(), &failing, &blocked)) << Text();
  EXPECT_EQ(VARIANT_FALSE, blocked);
  list = As<IKSTableViewCollectionBase>(failing.Get(), IID_IKSTableViewCollectionBase);
  ASSERT_TRUE(list);
  ASSERT_EQ(S_OK, list->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_INVALIDARG, project_->CheckWorkflowInterlock(nullptr, nullptr, &blocked));
}

// A folder's interlocks are looked up at the project of the location: location 1 is the folder itself, 0 and 2 the
// nearest and the topmost project above it. The project "A" holds the sub-project "Phase", which holds only the
// plain folder "Docs". "Permits" lets no sub-project pass (a folder without any takes the default result);
// "Present" passes for the project folder itself.
TEST_F(ProjectWorkflowFacetTest, AnInterlockIsLookedUpAtTheProjectOfItsLocation) {
  GUID phaseId{}, docsId{};
  {
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&definition)) << Text();
    ComPtr<IKSWorkflowInterlock> interlock;
    ASSERT_EQ(S_OK, As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition)
                        ->AddWorkflowInterlock(0, BStr(u"Permits"), &interlock))
        << Text();
    ASSERT_EQ(S_OK, interlock->SetSourceAndScope(1, 3)) << Text();
    ASSERT_EQ(S_OK, As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition)
                        ->AddWorkflowInterlock(0, BStr(u"Present"), &interlock))
        << Text();  // the folder itself, no query: it passes
    ComPtr<IKSFolder> phase, docs;
    ASSERT_EQ(S_OK, folder_->NewProjectFolder(definition.Get(), BStr(u"Phase").Get(), &phase)) << Text();
    ASSERT_EQ(S_OK, phase->NewFolderWithName(BStr(u"Docs"), &docs)) << Text();
    ASSERT_EQ(S_OK, PersistentOf(phase.Get())->GetID(&phaseId));
    ASSERT_EQ(S_OK, PersistentOf(docs.Get())->GetID(&docsId));
    ComPtr<IICWorkflowInterlockCondition> condition;
    ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(PTransition(kGo).Get(), IID_IICWorkflowInterlockFilter)
                        ->NewCondition(BStr(u"Permits"), 1, VARIANT_TRUE, -1, &condition))
        << Text();
    ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(PTransition(kFinish).Get(), IID_IICWorkflowInterlockFilter)
                        ->NewCondition(BStr(u"Permits"), 0, VARIANT_TRUE, -1, &condition))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  auto open = [&](const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IKSFolder> folder;
    if (object) { EXPECT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, object.Get(), &folder)) << Text(); }
    return folder;
  };
  const ComPtr<IKSFolder> phase = open(phaseId), docs = open(docsId);
  ASSERT_TRUE(phase && docs);
  const struct {
    const char* what;
    IKSFolder* folder;
    const char16_t* name;
    LONG location;
    VARIANT_BOOL defaultResult;
    HRESULT expected;
    VARIANT_BOOL passed;
  } cases[] = {
      {"a project with a sub-project, itself", folder_.Get(), u"Permits", 1, VARIANT_TRUE, S_OK, VARIANT_FALSE},
      {"a project without one, itself", phase.Get(), u"Permits", 1, VARIANT_TRUE, S_OK, VARIANT_TRUE},
      {"a project, itself by its query", phase.Get(), u"Present", 1, VARIANT_FALSE, S_OK, VARIANT_TRUE},
      {"a plain folder, itself: no project", docs.Get(), u"Present", 1, VARIANT_TRUE, KSEDM_E_NOTAPROJECTFOLDER,
       VARIANT_FALSE},
      {"an interlock not defined there", phase.Get(), u"Other", 1, VARIANT_TRUE, S_OK, VARIANT_TRUE},
      {"a project, the project above it", phase.Get(), u"Permits", 0, VARIANT_TRUE, S_OK, VARIANT_FALSE},
      {"a project in none, the project above it", folder_.Get(), u"Present", 0, VARIANT_FALSE, S_OK, VARIANT_FALSE},
      {"a project, the topmost", phase.Get(), u"Permits", 2, VARIANT_TRUE, S_OK, VARIANT_FALSE},
      {"a plain folder, the nearest project", docs.Get(), u"Permits", 0, VARIANT_TRUE, S_OK, VARIANT_TRUE},
      {"a plain folder, the topmost project", docs.Get(), u"Permits", 2, VARIANT_TRUE, S_OK, VARIANT_FALSE},
      {"a location outside the codes", phase.Get(), u"Present", 3, VARIANT_TRUE, E_INVALIDARG, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL passed = VARIANT_TRUE;
    EXPECT_EQ(c.expected, c.folder->CheckWorkflowInterlock(BStr(c.name).Get(), c.location, c.defaultResult, &passed))
        << Text();
    EXPECT_EQ(c.passed, passed);
  }
  EXPECT_EQ(E_POINTER, phase->CheckWorkflowInterlock(BStr(u"Permits").Get(), 1, VARIANT_TRUE, nullptr));
  // The project workflow's checks. Go's filter asks the project itself: the project with a sub-project is
  // blocked, the one without is not. Finish's asks the project above: A has none (the default passes), Phase's is
  // A, which has a sub-project.
  const struct {
    IKSFolder* folder;
    int transition;
    VARIANT_BOOL blocked;
  } checks[] = {{folder_.Get(), kGo, VARIANT_TRUE},
                {phase.Get(), kGo, VARIANT_FALSE},
                {folder_.Get(), kFinish, VARIANT_FALSE},
                {phase.Get(), kFinish, VARIANT_TRUE}};
  for (const auto& c : checks) {
    SCOPED_TRACE(c.transition);
    VARIANT_BOOL found = c.blocked == VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    ASSERT_EQ(S_OK, As<IICProjectWorkflow4>(c.folder, IID_IICProjectWorkflow4)
                        ->CheckWorkflowInterlock(PTransition(c.transition).Get(), nullptr, &found))
        << Text();
    EXPECT_EQ(c.blocked, found);
  }
  // A missing interlock with a failing default, no name, and an unbound folder.
  VARIANT_BOOL passed = VARIANT_TRUE;
  EXPECT_EQ(S_OK, folder_->CheckWorkflowInterlock(BStr(u"Missing").Get(), 1, VARIANT_FALSE, &passed)) << Text();
  EXPECT_EQ(VARIANT_FALSE, passed);
  EXPECT_EQ(E_INVALIDARG, folder_->CheckWorkflowInterlock(nullptr, 1, VARIANT_TRUE, &passed));
  ComPtr<IKSFolder> unbound;
  ASSERT_EQ(S_OK, edm::CKSFolder::CreateUnbound(nullptr, &unbound));
  passed = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED,
            unbound->CheckWorkflowInterlock(BStr(u"Permits").Get(), 1, VARIANT_TRUE, &passed));
  EXPECT_EQ(VARIANT_FALSE, passed);
}

// Each location names one folder around a folder that checks its own interlocks, a project folder too: 1 the
// folder itself, 0 the nearest project above it, 2 the topmost one. "A" (definition "Job") holds the project
// "Phase", which holds the project "Stage" (each of a definition of its own name), which holds the plain folder
// "Sheets"; "Loose" is a plain folder in no project. Each definition has one interlock, named after it, that passes
// at its project; with a failing default an interlock passes only when its own project is the one looked at.
TEST_F(ProjectWorkflowFacetTest, EachLocationNamesItsOwnFolderAroundTheCheckingFolder) {
  GUID phaseId{}, stageId{}, sheetsId{}, looseId{};
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IDispatch> job;
    ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&job)) << Text();
    std::vector<ComPtr<IICProjectDefinition>> definitions{As<IICProjectDefinition>(job.Get(), IID_IICProjectDefinition)};
    for (const char16_t* name : {u"PhaseDef", u"StageDef"}) {
      CKSError creator;
      ComPtr<IICProjectDefinition> made;
      ASSERT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator, nullptr,
                                                           NewObject(u"ICProjectDefinition", nullptr).Get(),
                                                           PersistentOf(metaStore.Get()).Get(), name, &made))
          << Text();
      definitions.push_back(made);
    }
    const char16_t* interlocks[] = {u"JobLock", u"PhaseLock", u"StageLock"};
    for (size_t i = 0; i < 3; ++i) {
      ComPtr<IKSWorkflowInterlock> interlock;  // the folder itself, no query: it passes there
      ASSERT_EQ(S_OK, definitions[i]->AddWorkflowInterlock(0, BStr(interlocks[i]), &interlock)) << Text();
    }
    ComPtr<IKSFolder> phase, stage, sheets;
    ASSERT_EQ(S_OK, folder_->NewProjectFolder(definitions[1].Get(), BStr(u"Phase").Get(), &phase)) << Text();
    ASSERT_EQ(S_OK, phase->NewProjectFolder(definitions[2].Get(), BStr(u"Stage").Get(), &stage)) << Text();
    ASSERT_EQ(S_OK, stage->NewFolderWithName(BStr(u"Sheets"), &sheets)) << Text();
    ASSERT_EQ(S_OK, PersistentOf(phase.Get())->GetID(&phaseId));
    ASSERT_EQ(S_OK, PersistentOf(stage.Get())->GetID(&stageId));
    ASSERT_EQ(S_OK, PersistentOf(sheets.Get())->GetID(&sheetsId));
    ASSERT_EQ(S_OK, FolderIn(rootFolder_.Get(), u"Loose")->GetID(&looseId));
  }
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  auto open = [&](const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IKSFolder> folder;
    if (object) { EXPECT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, object.Get(), &folder)) << Text(); }
    return folder;
  };
  const ComPtr<IKSFolder> stage = open(stageId), sheets = open(sheetsId), loose = open(looseId);
  ASSERT_TRUE(stage && sheets && loose);
  constexpr VARIANT_BOOL F = VARIANT_FALSE, T = VARIANT_TRUE;
  const struct {
    const char* what;
    IKSFolder* folder;
    LONG location;
    const char16_t* name;
    VARIANT_BOOL defaultResult;
    HRESULT expected;
    VARIANT_BOOL passed;
  } cases[] = {
      {"a project in two, itself", stage.Get(), 1, u"StageLock", F, S_OK, T},
      {"a project in two, the nearest above", stage.Get(), 0, u"PhaseLock", F, S_OK, T},
      {"a project in two, not itself as the nearest", stage.Get(), 0, u"StageLock", F, S_OK, F},
      {"a project in two, the topmost above", stage.Get(), 2, u"JobLock", F, S_OK, T},
      {"a project in two, not the nearest as the topmost", stage.Get(), 2, u"PhaseLock", F, S_OK, F},
      {"a plain folder, the nearest project", sheets.Get(), 0, u"StageLock", F, S_OK, T},
      {"a plain folder, the topmost project", sheets.Get(), 2, u"JobLock", F, S_OK, T},
      {"a plain folder, itself: no project", sheets.Get(), 1, u"StageLock", T, KSEDM_E_NOTAPROJECTFOLDER, F},
      {"a top project, itself", folder_.Get(), 1, u"JobLock", F, S_OK, T},
      {"a top project, none above: failing default", folder_.Get(), 0, u"JobLock", F, S_OK, F},
      {"a top project, none above: passing default", folder_.Get(), 0, u"JobLock", T, S_OK, T},
      {"a top project, none topmost above", folder_.Get(), 2, u"JobLock", F, S_OK, F},
      {"a folder in no project, the nearest", loose.Get(), 0, u"JobLock", T, S_OK, T},
      {"a folder in no project, the topmost", loose.Get(), 2, u"JobLock", F, S_OK, F},
      {"a folder in no project, itself", loose.Get(), 1, u"JobLock", T, KSEDM_E_NOTAPROJECTFOLDER, F},
      {"a location below the codes", stage.Get(), -1, u"StageLock", T, E_INVALIDARG, F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL passed = c.passed == T ? F : T;
    EXPECT_EQ(c.expected, c.folder->CheckWorkflowInterlock(BStr(c.name).Get(), c.location, c.defaultResult, &passed))
        << Text();
    EXPECT_EQ(c.passed, passed);
  }
}

// A project definition reaches the environment of its vault, which knows the definition.
TEST_F(ProjectWorkflowFacetTest, TheDefinitionReachesTheEnvironmentOfItsVault) {
  Register(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment);
  ComPtr<IDispatch> definition, environment, found;
  ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&definition)) << Text();
  ComPtr<IICProjectDefinition> project = As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition);
  ASSERT_EQ(S_OK, project->get_Environment(&environment)) << Text();
  ComPtr<IKSEDMEnvironment> vault = As<IKSEDMEnvironment>(environment.Get(), IID_IKSEDMEnvironment);
  ASSERT_TRUE(vault);
  BStr id, foundId;
  ASSERT_EQ(S_OK, project->get_ID(&id));
  ASSERT_EQ(S_OK, vault->GetProjectDefinitionByID(id, &found)) << Text();
  ASSERT_EQ(S_OK, As<IICProjectDefinition>(found.Get(), IID_IICProjectDefinition)->get_ID(&foundId));
  EXPECT_EQ(Str(id), Str(foundId));
  EXPECT_EQ(E_POINTER, project->get_Environment(nullptr));
}

// A document interlock of the project definition holds a project transition until every document of the project
// has the file type it asks for: the documents of the project folder and of its plain sub-folders count, those of
// a sub-project (a project of its own) do not. A held transition changes nothing of the project.
TEST_F(ProjectWorkflowFacetTest, TheProjectsDocumentsHoldATransitionUntilTheyPassItsDocumentInterlock) {
  ASSERT_EQ(S_OK, Run(kBegin, u"begun")) << Text();
  GUID sheetId{};
  {
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&definition)) << Text();
    ComPtr<IKSWorkflowInterlock> interlock;
    ASSERT_EQ(S_OK, As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition)
                        ->AddWorkflowInterlock(1, BStr(u"Drawings"), &interlock))
        << Text();
    ASSERT_EQ(S_OK, interlock->SetSourceAndScope(2, 1)) << Text();  // every document must pass
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, PersistentOf(interlock.Get())->GetTypedObject(&typed)) << Text();
    ComPtr<IDispatch> filterFace;
    ASSERT_EQ(S_OK, As<IKSSearchQuery>(typed.Get(), IID_IKSSearchQuery)->NewPropertyFilter(BStr(u"Pdf"), &filterFace))
        << Text();
    ComPtr<IKSPropertyFilter> filter = As<IKSPropertyFilter>(filterFace.Get(), IID_IKSPropertyFilter);
    ASSERT_TRUE(filter);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> fileType;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)->GetPropertyDef(BStr(u"_FILETYPE"), &fileType))
        << Text();
    ASSERT_EQ(S_OK, filter->putref_PropertyDef(fileType.Get())) << Text();
    ASSERT_EQ(S_OK, filter->put_Operator(1)) << Text();  // equal
    ASSERT_EQ(S_OK, filter->put_Value(VariantValue(u"pdf").Get())) << Text();
    ComPtr<IICWorkflowInterlockCondition> condition;
    ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(PTransition(kGo).Get(), IID_IICWorkflowInterlockFilter)
                        ->NewCondition(BStr(u"Drawings"), 1, VARIANT_FALSE, -1, &condition))
        << Text();
    // A drawing in the project folder, a sheet not yet converted in a plain sub-folder, and a sheet in a
    // sub-project, which is that project's own.
    ComPtr<IKSFolder> sheets, phase;
    ASSERT_EQ(S_OK, folder_->NewFolderWithName(BStr(u"Sheets").Get(), &sheets)) << Text();
    ASSERT_EQ(S_OK, folder_->NewProjectFolder(definition.Get(), BStr(u"Phase").Get(), &phase)) << Text();
    ASSERT_NO_FATAL_FAILURE(DocumentIn(folder_.Get(), u"pdf"));
    ASSERT_NO_FATAL_FAILURE(sheetId = DocumentIn(sheets.Get(), u"dwg"));
    ASSERT_NO_FATAL_FAILURE(DocumentIn(phase.Get(), u"dwg"));
  }
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  const PSnapshot before = PTake();
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Run(kGo, u"too soon"));
  EXPECT_EQ(before, PTake());
  ASSERT_NO_FATAL_FAILURE(FreshProject());  // the refusal is not committed
  EXPECT_EQ(before, PTake());
  {
    ComPtr<IKSObject> sheet;
    ASSERT_EQ(S_OK, section_->OpenObject(sheetId, &sheet)) << Text();
    ComPtr<IDispatch> document;
    ASSERT_EQ(S_OK, sheet->GetTypedObject(&document)) << Text();
    ASSERT_EQ(S_OK, As<IKSDocument>(document.Get(), IID_IKSDocument)->put_FileType(BStr(u"pdf"))) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(ReopenProject());
  // The sub-project's sheet is still no drawing: it does not hold this project.
  ASSERT_EQ(S_OK, Run(kGo, u"converted")) << Text();
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());
}

// Another account: alice and bob may both view and change the project folder, but with role-based security on,
// only alice's role in the folder carries the workflow privileges (start, reroute of "Job", manager changes). Bob
// is refused each, also when asking to skip the reroute check, and being made a manager gives him none of them.
class ProjectWorkflowRightsFacetTest : public EdmAccountsTest<ProjectWorkflowFacetTest> {
 protected:
  static constexpr char16_t kBothEdit[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    project_.Reset();
    Forget();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->put_UseRoleBasedSecurity(VARIANT_TRUE))
        << Text();
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(folderClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE))
        << Text();
    ComPtr<IKSObject> root, folder;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), folder.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kBothEdit)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(AssignRoles(metaStore.Get(), folder.Get()));
    folder.Reset();
    root.Reset();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    KsTestForgetSecurityCaches();
  }
  // "Leads" with the workflow privileges for alice, "Readers" that only list the folder for bob.
  void AssignRoles(IKSMetaStore* metaStore, IKSObject* folder) {
    ComPtr<IKSRoleBasedSecurityDefinition> definition =
        As<IKSRoleBasedSecurityDefinition>(metaStore, IID_IKSRoleBasedSecurityDefinition);
    ASSERT_TRUE(definition);
    ComPtr<IKSObject> store = PersistentOf(metaStore);
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(folder, IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    ComPtr<IKSSection> aliceSection;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &aliceSection);
    })) << Text();
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Leads", u"alice", true}, std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IKSObject> roleObject = PersistentOf(made.Get());
      for (const char16_t* name : {u"_ENCLOSURE_LISTCONTENT", u"_WF_STARTWORKFLOW", u"_WF_CHANGEMANAGER",
                                   u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Job"}) {
        if (!grants && std::u16string_view(name) != u"_ENCLOSURE_LISTCONTENT") break;
        ComPtr<IKSObject> privilege;
        if (FAILED(store->FindChildByInternalName(kKsPrivilegesLink, BStr(name), &privilege))) {
          privilege = NewObject(u"KSWorkflowDef", nullptr);
          ASSERT_TRUE(privilege);
          ASSERT_EQ(S_OK, privilege->PutInternalName(BStr(name))) << Text();
          ASSERT_EQ(S_OK, store->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
        }
        ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(made.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
  }
  // The account's own section with the project folder.
  void OpenAs(uid_t uid) {
    project_.Reset();
    Forget();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_);
    })) << Text();
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    project_ = As<IICProjectWorkflow4>(folder_.Get(), IID_IICProjectWorkflow4);
    ASSERT_TRUE(project_);
  }
  static std::u16string Description() {
    ComPtr<IErrorInfo> info;
    BStr text;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
    return std::u16string(text.View());
  }
};

TEST_F(ProjectWorkflowRightsFacetTest, OnlyTheHolderOfTheWorkflowPrivilegesSteersTheProject) {
  VARIANT none = NoneGiven();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
    return project_->StartWorkflow(PState(kPlan).Get(), BStr(u"mine").Get(), none);
  }));
  EXPECT_TRUE(Description().ends_with(u"_WF_STARTWORKFLOW")) << WideToUtf8(Description());
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return Run(kBegin, u"mine"); }));
  section_->Commit();

  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return Run(kBegin, u"begun"); })) << Text();
  BStr alice;
  ASSERT_EQ(S_OK, section_->get_User(&alice));
  BStr bob;
  {
    ComPtr<IKSSection> bobs;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestBob, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &bobs);
    })) << Text();
    ASSERT_EQ(S_OK, bobs->get_User(&bob));
  }
  VariantValue both = Names({alice.Get(), bob.Get()});
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return project_->ChangeManagers(both.Get()); })) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();

  // A manager now, bob still holds none of the privileges.
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  const PSnapshot before = PTake();
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
    return project_->Reroute(PState(kBuild).Get(), BStr(u"mine").Get(), none);
  }));
  EXPECT_TRUE(Description().ends_with(u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Job")) << WideToUtf8(Description());
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
    return project_->RerouteEx(PState(kBuild).Get(), BStr(u"mine").Get(), none, VARIANT_TRUE);
  }));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
    return project_->ChangeManagers(VariantValue(bob.Get()).Get());
  }));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  EXPECT_TRUE(before == PTake());
  // Alice reroutes.
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
    return project_->Reroute(PState(kBuild).Get(), BStr(u"moved").Get(), none);
  })) << Text();
  EXPECT_EQ(Str(projectIds_[kBuild]), PState());
}

}  // namespace
