// Project workflow definitions, states and transitions on a real section: the definition a project definition
// is made with, the graph's rules (as in document workflows, over the project link classes), removing a state
// (refused while a folder stands in it, else taking its transitions along), the states' and transitions' own
// settings, and what unbound objects answer.
#include "edm/KsEdmCodes.h"
#include "ProjectWorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

class ProjectWorkflowDefTest : public ProjectWorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProjectWorkflowModelTest::SetUp());
    project_ = NewProject(u"Bridge");
    ASSERT_TRUE(project_);
    definition_ = WorkflowOf(project_.Get());
    ASSERT_TRUE(definition_);
  }
  void TearDown() override {
    definition_.Reset();
    project_.Reset();
    ProjectWorkflowModelTest::TearDown();
  }
  LONG StateCount() {
    ComPtr<IKSTableViewCollection> states;
    EXPECT_EQ(S_OK, definition_->get_States(&states)) << Text();
    return states ? CountOf(states.Get()) : -1;
  }
  LONG TransitionCount() {
    ComPtr<IKSTableViewCollection> transitions;
    EXPECT_EQ(S_OK, definition_->get_Transitions(&transitions)) << Text();
    return transitions ? CountOf(transitions.Get()) : -1;
  }
  // Removes the state through the definition's state collection.
  HRESULT RemoveState(IICProjectWorkflowState* state) {
    ComPtr<IKSTableViewCollection> states;
    EXPECT_EQ(S_OK, definition_->get_States(&states)) << Text();
    VariantValue id, position;
    id.Ptr()->vt = VT_BSTR;
    id.Ptr()->bstrVal = SysAllocString(IdOfWrapper(state).c_str());
    position.Ptr()->vt = VT_I4;
    EXPECT_EQ(S_OK, states->IndexOf(id.Get(), &position.Ptr()->lVal)) << Text();
    return states->Remove(position.Get());
  }

  ComPtr<IICProjectDefinition> project_;
  ComPtr<IICProjectWorkflowDef> definition_;
};

TEST_F(ProjectWorkflowDefTest, AProjectDefinitionIsMadeWithItsWorkflowDefinition) {
  ComPtr<IICProjectDefinition> unnamed = NewProject(nullptr);
  ASSERT_TRUE(unnamed);
  ComPtr<IICProjectWorkflowDef> definition = WorkflowOf(unnamed.Get());
  ASSERT_TRUE(definition);
  ComPtr<IKSObject> object = PersistentOf(definition.Get());
  BStr name;
  ASSERT_EQ(S_OK, object->GetInternalName(&name));
  EXPECT_TRUE(name.View().starts_with(u"KSProjectWorkflowDef")) << WideToUtf8(std::u16string(name.View()));
  EXPECT_TRUE(DisplayName(object.Get()).starts_with(u"New Project Workflow Definition"));
  // The workflow definition leads back to its project definition.
  ComPtr<IDispatch> owner;
  ASSERT_EQ(S_OK, definition->get_ProjectDefinition(&owner)) << Text();
  EXPECT_EQ(IdOfWrapper(unnamed.Get()), IdOfWrapper(owner.Get()));
  ComPtr<IICProjectDefinition> typed = As<IICProjectDefinition>(owner.Get(), IID_IICProjectDefinition);
  EXPECT_TRUE(typed);
}

TEST_F(ProjectWorkflowDefTest, TheGraphFollowsTheWorkflowRulesInsideTheDefinition) {
  ComPtr<IICProjectWorkflowState> start = State(definition_.Get(), u"Start", kInitial);
  ComPtr<IICProjectWorkflowState> build = State(definition_.Get(), u"Build", kOrdinary);
  ComPtr<IICProjectWorkflowState> done = State(definition_.Get(), u"Done", kEnd);
  ComPtr<IICProjectWorkflowState> state;
  EXPECT_EQ(KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED, definition_->NewState(BStr(u"Again"), kInitial, &state));
  EXPECT_EQ(KSEDM_E_ONLYONEWORKFLOWENDSTATEALLOWED, definition_->NewState(BStr(u"Again"), kEnd, &state));
  EXPECT_EQ(E_INVALIDARG, definition_->NewState(BStr(u"Again"), 3, &state));
  EXPECT_FALSE(state);
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATEALREADYEXISTS, definition_->NewState(BStr(u"Build"), kOrdinary, &state));
  EXPECT_EQ(3, StateCount());

  ComPtr<IICProjectDefinition> other = NewProject(u"Tunnel");
  ComPtr<IICProjectWorkflowState> foreign = State(WorkflowOf(other.Get()).Get(), u"Elsewhere", kOrdinary);
  struct Case {
    const char16_t* name;
    IICProjectWorkflowState* source;
    IICProjectWorkflowState* target;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Begin", start.Get(), build.Get(), S_OK},           {u"Finish", build.Get(), done.Get(), S_OK},
      {u"Shortcut", start.Get(), done.Get(), E_INVALIDARG}, {u"Restart", build.Get(), start.Get(), E_INVALIDARG},
      {u"Reopen", done.Get(), build.Get(), E_INVALIDARG},   {u"Across", build.Get(), foreign.Get(), E_INVALIDARG},
      {u"Missing", build.Get(), nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IICProjectWorkflowTransition> transition;
    EXPECT_EQ(c.expected, definition_->NewTransition(BStr(c.name), c.source, c.target, &transition)) << Text();
    EXPECT_EQ(c.expected == S_OK, static_cast<bool>(transition));
  }
  EXPECT_EQ(2, TransitionCount());

  // The initial state is found over the project links, and states answer as project states.
  ComPtr<IICProjectWorkflowState> initial;
  ASSERT_EQ(S_OK, static_cast<edm::CICProjectWorkflowDef*>(definition_.Get())->GetInitialState(&initial)) << Text();
  EXPECT_EQ(IdOfWrapper(start.Get()), IdOfWrapper(initial.Get()));
  ComPtr<IICProjectWorkflowState> found;
  ASSERT_EQ(S_OK, definition_->GetState(BStr(IdOfWrapper(build.Get()).c_str()), &found)) << Text();
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, definition_->GetState(BStr(IdOfWrapper(foreign.Get()).c_str()), &found));
  ComPtr<IDispatch> owner;
  ASSERT_EQ(S_OK, build->get_WorkflowDef(&owner)) << Text();
  EXPECT_EQ(IdOfWrapper(definition_.Get()), IdOfWrapper(owner.Get()));
}

TEST_F(ProjectWorkflowDefTest, TransitionsAreProjectTransitionsBetweenProjectStates) {
  ComPtr<IICProjectWorkflowState> build = State(definition_.Get(), u"Build", kOrdinary);
  ComPtr<IICProjectWorkflowState> check = State(definition_.Get(), u"Check", kOrdinary);
  ComPtr<IICProjectWorkflowTransition> submit = Transition(definition_.Get(), u"Submit", build.Get(), check.Get());
  ASSERT_TRUE(submit);
  // One part answers both interfaces of a project transition, and it is no document transition.
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(S_OK, submit->QueryInterface(IID_IICProjectWorkflowTransition, &first));
  ASSERT_EQ(S_OK, submit->QueryInterface(IID_IICProjectWorkflowTransition2, &second));
  EXPECT_EQ(first, second);
  static_cast<IUnknown*>(first)->Release();
  static_cast<IUnknown*>(second)->Release();
  void* document = nullptr;
  EXPECT_EQ(E_NOINTERFACE, submit->QueryInterface(IID_IKSWorkflowTransition, &document));

  ComPtr<IDispatch> source, target, owner;
  ASSERT_EQ(S_OK, submit->get_SourceState(&source)) << Text();
  ASSERT_EQ(S_OK, submit->get_TargetState(&target)) << Text();
  ASSERT_EQ(S_OK, submit->get_WorkflowDef(&owner)) << Text();
  EXPECT_TRUE(As<IICProjectWorkflowState>(source.Get(), IID_IICProjectWorkflowState));
  EXPECT_EQ(IdOfWrapper(build.Get()), IdOfWrapper(source.Get()));
  EXPECT_EQ(IdOfWrapper(check.Get()), IdOfWrapper(target.Get()));
  EXPECT_EQ(IdOfWrapper(definition_.Get()), IdOfWrapper(owner.Get()));
  bool leaves = false;
  ASSERT_EQ(S_OK, edm::CICProjectWorkflowState::IsOutgoingTransition(*creator_, build.Get(), submit.Get(), &leaves));
  EXPECT_TRUE(leaves);

  // The consensus transition is a project transition, or none.
  ComPtr<IICProjectWorkflowTransition> consensus;
  ASSERT_EQ(S_OK, build->get_ConsensusTransition(&consensus)) << Text();
  EXPECT_FALSE(consensus);
  ASSERT_EQ(S_OK, build->putref_ConsensusTransition(submit.Get())) << Text();
  ASSERT_EQ(S_OK, build->get_ConsensusTransition(&consensus)) << Text();
  EXPECT_EQ(IdOfWrapper(submit.Get()), IdOfWrapper(consensus.Get()));

  // Display names are unique among the transitions leaving one state only.
  ComPtr<IICProjectWorkflowTransition> again = Transition(definition_.Get(), u"Resubmit", build.Get(), build.Get());
  ComPtr<IICProjectWorkflowTransition> back = Transition(definition_.Get(), u"Back", check.Get(), build.Get());
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, again->put_DisplayName(BStr(u"Submit")));
  EXPECT_EQ(S_OK, back->put_DisplayName(BStr(u"Submit"))) << Text();
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, back->put_Name(BStr(u"Submit")));
  ComPtr<IDispatch> leaving;
  ASSERT_EQ(S_OK, build->get_Transitions(0, &leaving)) << Text();
  EXPECT_EQ(2, CountOf(As<IKSTableViewCollection>(leaving.Get(), IID_IKSTableViewCollection).Get()));
  EXPECT_EQ(E_INVALIDARG, build->get_Transitions(2, &leaving));
}

TEST_F(ProjectWorkflowDefTest, AStateGoesOnlyWithoutFoldersAndTakesItsTransitions) {
  ComPtr<IICProjectWorkflowState> build = State(definition_.Get(), u"Build", kOrdinary);
  ComPtr<IICProjectWorkflowState> check = State(definition_.Get(), u"Check", kOrdinary);
  ComPtr<IICProjectWorkflowState> ship = State(definition_.Get(), u"Ship", kOrdinary);
  ComPtr<IICProjectWorkflowTransition> submit = Transition(definition_.Get(), u"Submit", build.Get(), check.Get());
  ComPtr<IICProjectWorkflowTransition> release = Transition(definition_.Get(), u"Release", check.Get(), ship.Get());
  ComPtr<IICProjectWorkflowTransition> rework = Transition(definition_.Get(), u"Rework", ship.Get(), build.Get());
  ASSERT_EQ(3, TransitionCount());

  ComPtr<IKSObject> folder = FolderReferring(u"__WORKFLOW_STATE", check.Get());
  EXPECT_EQ(KSOM_E_REMOVINGNOTALLOWED, RemoveState(check.Get()));
  // The definition refuses with its own code.
  VariantValue item;
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = check.Get();
  check->AddRef();
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_CANNOTREMOVEWORKFLOWSTATE,
            As<IKSEventSinkHost>(definition_.Get(), IID_IKSEventSinkHost)->BeforeRemove(1, item.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  EXPECT_EQ(3, StateCount());
  EXPECT_EQ(3, TransitionCount());

  // Once no folder stands in it, the state goes with the transitions into and out of it.
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  ASSERT_EQ(S_OK, SetAttribute(folder.Get(), u"__WORKFLOW_STATE", none.Get())) << Text();
  ASSERT_EQ(S_OK, RemoveState(check.Get())) << Text();
  EXPECT_EQ(2, StateCount());
  EXPECT_EQ(1, TransitionCount());
  LONG leaving = -1;
  ASSERT_EQ(S_OK, PersistentOf(build.Get())->GetChildCount(kKsProjectTransitionSourceLink, &leaving));
  EXPECT_EQ(0, leaving);  // "Submit" left its source state with the definition
}

TEST_F(ProjectWorkflowDefTest, StatesAndTransitionsKeepTheirProjectSettings) {
  ComPtr<IICProjectWorkflowState> build = State(definition_.Get(), u"Build", kOrdinary);
  ComPtr<IICProjectWorkflowState> check = State(definition_.Get(), u"Check", kOrdinary);
  ComPtr<IICProjectWorkflowTransition> submit = Transition(definition_.Get(), u"Submit", build.Get(), check.Get());
  ASSERT_EQ(S_OK, build->put_AllowMultipleManagers(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, build->put_ProjStatusText(nullptr)) << Text();
  ASSERT_EQ(S_OK, build->put_ProjToDoAction(BStr(u"Review the drawings"))) << Text();
  for (LONG option : {3, 7, -1}) EXPECT_EQ(E_INVALIDARG, build->put_ManagerAndToDoPersonOption(option));
  ASSERT_EQ(S_OK, build->put_ManagerAndToDoPersonOption(5)) << Text();
  VARIANT_BOOL many = VARIANT_FALSE;
  LONG option = 0;
  BStr status, action;
  ASSERT_EQ(S_OK, build->get_AllowMultipleManagers(&many));
  ASSERT_EQ(S_OK, build->get_ManagerAndToDoPersonOption(&option));
  ASSERT_EQ(S_OK, build->get_ProjStatusText(&status));
  ASSERT_EQ(S_OK, build->get_ProjToDoAction(&action));
  EXPECT_EQ(VARIANT_TRUE, many);
  EXPECT_EQ(5, option);
  EXPECT_EQ(u"", std::u16string(status.View()));
  EXPECT_EQ(u"Review the drawings", std::u16string(action.View()));

  // The documents' status a project transition names: only the listed codes, with the person.
  LONG documentState = -1;
  ASSERT_EQ(S_OK, submit->get_DocumentWFState(&documentState)) << Text();
  EXPECT_EQ(0, documentState);
  for (LONG bad : {2, 4096, 4160, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(E_INVALIDARG, submit->SetDocumentAction(bad, BStr(u"alice")));
    ASSERT_EQ(S_OK, submit->get_DocumentWFState(&documentState));
    EXPECT_EQ(0, documentState);
  }
  for (LONG good : {0, 1, 16, 512, 1024, 4112}) {
    SCOPED_TRACE(good);
    ASSERT_EQ(S_OK, submit->SetDocumentAction(good, BStr(u"bob"))) << Text();
    ASSERT_EQ(S_OK, submit->get_DocumentWFState(&documentState));
    EXPECT_EQ(good, documentState);
  }
  BStr person;
  ASSERT_EQ(S_OK, submit->get_AssignToDoPerson(&person));
  EXPECT_EQ(u"bob", std::u16string(person.View()));

  // The interlock filter's combining flag is the project transition's own.
  ComPtr<IICWorkflowInterlockFilter> interlocks =
      As<IICWorkflowInterlockFilter>(submit.Get(), IID_IICWorkflowInterlockFilter);
  ASSERT_EQ(S_OK, interlocks->put_LogicalOr(VARIANT_TRUE)) << Text();
  VariantValue stored =
      Attribute(PersistentOf(submit.Get()).Get(), u"ICProjectWorkflowTransitionPropertySet._ILOCKLOGICALOR");
  ASSERT_EQ(VT_BOOL, stored.Type());
  EXPECT_EQ(VARIANT_TRUE, stored.Get().boolVal);
  ASSERT_TRUE(As<IICWorkflowPropAssignments>(submit.Get(), IID_IICWorkflowPropAssignments));
  ASSERT_TRUE(As<IICWorkflowPropAssignments>(build.Get(), IID_IICWorkflowPropAssignments));
}

TEST_F(ProjectWorkflowDefTest, UnboundObjectsAnswerTheirNotInitializedErrors) {
  ComPtr<IICProjectWorkflowDef> definition;
  ComPtr<IICProjectWorkflowState> state;
  ComPtr<IICProjectWorkflowTransition2> transition;
  ASSERT_EQ(S_OK, edm::CICProjectWorkflowDef::CreateInstanceDirect(nullptr, &definition));
  ASSERT_EQ(S_OK, edm::CICProjectWorkflowState::CreateInstanceDirect(nullptr, &state));
  ASSERT_EQ(S_OK, edm::CICProjectWorkflowTransition::CreateInstanceDirect(nullptr, &transition));
  ComPtr<IICProjectWorkflowState> made;
  EXPECT_EQ(KSEDM_E_WORKFLOWDEFNOTINITIALIZED, definition->NewState(BStr(u"x"), 0, &made));
  EXPECT_EQ(KSEDM_E_WORKFLOWDEFNOTINITIALIZED, definition->put_ManagerOption(1));
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATENOTINITIALIZED, state->put_ProjStatusText(BStr(u"x")));
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, transition->SetDocumentAction(1, nullptr));
  // The out pointer is tested before the binding.
  EXPECT_EQ(E_POINTER, state->get_AllowMultipleManagers(nullptr));
  EXPECT_EQ(E_POINTER, transition->get_TargetState(nullptr));
  EXPECT_EQ(E_INVALIDARG, transition->get_DocumentWFState(nullptr));
  struct Case {
    IUnknown* object;
    const char16_t* classId;
  };
  const Case cases[] = {{definition.Get(), u"{908F6957-B18B-4882-A1D6-EBFE3830C1B0}"},
                        {state.Get(), u"{5400E8A1-64FC-4596-93C7-D161D1E37ACA}"},
                        {transition.Get(), u"{0234577A-FD16-49E4-977A-D067EDA8271C}"}};
  for (const Case& c : cases) {
    BStr text;
    ASSERT_EQ(S_OK, As<IPersistKSObject>(c.object, IID_IPersistKSObject)->GetClassID(&text));
    EXPECT_EQ(c.classId, std::u16string(text.View()));
  }
}

}  // namespace
