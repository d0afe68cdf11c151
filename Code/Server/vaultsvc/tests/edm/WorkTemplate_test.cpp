// Work-area templates with their states and transitions on a vault with the document model's schema: a template
// made by the environment with its class, columns and privileges, its state machine made and read back in a later
// section, the rules of its settings, of state kinds and transition actions, what its collections do when items
// leave them, the settings view of a work area, and a change that fails part-way leaving nothing behind.
#include "WorkTemplateTestModel.h"

#include "worktemplate/CKSWorkPackageState.h"
#include "worktemplate/CKSWorkPackageTemplate.h"
#include "worktemplate/CKSWorkPackageTransition.h"

#include <gtest/gtest.h>

namespace {

using WorkTemplate = WorkTemplateModelTest;

TEST_F(WorkTemplate, ATemplateWithStatesAndTransitionsIsMadeAndReadBack) {
  std::u16string id;
  {
    ComPtr<IKSWorkPackageTemplate> made = NewTemplate(u"WT");
    ASSERT_TRUE(made);
    ComPtr<IKSWorkPackageState> open = State(made.Get(), u"Open", kInitial);
    ComPtr<IKSWorkPackageState> work = State(made.Get(), u"Work", kIntermediate);
    ComPtr<IKSWorkPackageState> done = State(made.Get(), u"Done", kEnd);
    ComPtr<IKSWorkPackageTransition> start = Transition(made.Get(), u"Start", open.Get(), work.Get());
    ComPtr<IKSWorkPackageTransition> finish = Transition(made.Get(), u"Finish", work.Get(), done.Get());
    ASSERT_TRUE(start && finish);
    ASSERT_EQ(S_OK, start->put_ChangedDocumentsAction(5)) << Text();
    ASSERT_EQ(S_OK, finish->put_CreateBaseline(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, made->put_Description(BStr(u"Plant changes"))) << Text();
    BStr text;
    ASSERT_EQ(S_OK, made->get_ID(&text));
    id = text.View();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());

  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, environment_->GetWorkPackageTemplateByID(BStr(id.c_str()), &found)) << Text();
  ComPtr<IKSWorkPackageTemplate> workTemplate = As<IKSWorkPackageTemplate>(found.Get(), IID_IKSWorkPackageTemplate);
  ASSERT_TRUE(workTemplate);
  // The chain's IDs and the isolation-mode pair reach the same object.
  for (const IID* iid : {&IID_IKSWorkPackageTemplate2, &IID_IKSWorkPackageTemplate3, &IID_IKSWorkIsolationMode2,
                         &IID_IKSDocRefView}) {
    ComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, workTemplate->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
  }
  BStr text;
  ASSERT_EQ(S_OK, workTemplate->get_Description(&text)) << Text();
  EXPECT_EQ(u"Plant changes", std::u16string(text.View()));
  VARIANT_BOOL isolated = VARIANT_FALSE;
  ASSERT_EQ(S_OK, workTemplate->get_WorkIsolationMode(&isolated)) << Text();
  EXPECT_EQ(VARIANT_TRUE, isolated);
  // The template's own class bears its names; the column collection was made with it.
  ComPtr<IDispatch> cls;
  ASSERT_EQ(S_OK, workTemplate->get_Class(&cls)) << Text();
  ComPtr<IKSClass> typed = As<IKSClass>(cls.Get(), IID_IKSClass);
  ASSERT_TRUE(typed);
  BStr className;
  ASSERT_EQ(S_OK, typed->get_InternalName(&className));
  EXPECT_EQ(u"WT", std::u16string(className.View()));
  ComPtr<IKSObject> object = PersistentOf(workTemplate.Get());
  LONG columns = 0;
  ASSERT_EQ(S_OK, object->GetChildCount(kKsLinkWorkPackageColumns, &columns));
  EXPECT_EQ(1, columns);

  ComPtr<IDispatch> states, transitions;
  ASSERT_EQ(S_OK, workTemplate->get_States(&states)) << Text();
  ASSERT_EQ(S_OK, workTemplate->get_Transitions(&transitions)) << Text();
  EXPECT_EQ(3, CountOf(states.Get()));
  EXPECT_EQ(2, CountOf(transitions.Get()));
  ComPtr<IKSWorkPackageState> initial;
  ASSERT_EQ(S_OK, workTemplate->get_InitialState(&initial)) << Text();
  EXPECT_EQ(u"Open", NameOf(initial.Get()));
  ComPtr<IDispatch> leaving;
  ASSERT_EQ(S_OK, initial->get_OutgoingTransitions(&leaving)) << Text();
  EXPECT_EQ(1, CountOf(leaving.Get()));
  ComPtr<IKSWorkPackageTemplate> owner;
  ASSERT_EQ(S_OK, initial->get_Template(&owner)) << Text();
  EXPECT_EQ(u"WT", NameOf(owner.Get()));

  ComPtr<IKSObject> startObject = Child(object.Get(), kKsLinkWorkPackageTransitions, u"Start");
  ASSERT_TRUE(startObject);
  BStr startId;
  ASSERT_EQ(S_OK, startObject->GetIDText(&startId));
  ComPtr<IKSWorkPackageTransition> start;
  ASSERT_EQ(S_OK, workTemplate->GetTransition(startId.Get(), &start)) << Text();
  ComPtr<IKSWorkPackageState> source, target;
  ASSERT_EQ(S_OK, start->get_SourceState(&source)) << Text();
  ASSERT_EQ(S_OK, start->get_TargetState(&target)) << Text();
  EXPECT_EQ(u"Open", NameOf(source.Get()));
  EXPECT_EQ(u"Work", NameOf(target.Get()));
  LONG changed = 0, unchanged = 0;
  ASSERT_EQ(S_OK, start->get_ChangedDocumentsAction(&changed));
  ASSERT_EQ(S_OK, start->get_UnchangedDocumentsAction(&unchanged));
  EXPECT_EQ(5, changed);
  EXPECT_EQ(2, unchanged);
  EXPECT_EQ(S_OK, workTemplate->Validate()) << Text();
}

TEST_F(WorkTemplate, SettingsFollowTheirRules) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSWorkIsolationMode> isolation = As<IKSWorkIsolationMode>(workTemplate.Get(), IID_IKSWorkIsolationMode);
  ASSERT_TRUE(isolation);
  // History: retain needs maintain; maintain cannot go while retain is on, and nothing changes then.
  EXPECT_EQ(E_INVALIDARG, workTemplate->put_RetainHistory(VARIANT_TRUE));
  ASSERT_EQ(S_OK, workTemplate->put_MaintainHistory(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, workTemplate->put_RetainHistory(VARIANT_TRUE)) << Text();
  EXPECT_EQ(E_INVALIDARG, workTemplate->put_MaintainHistory(VARIANT_FALSE));
  VARIANT_BOOL maintain = VARIANT_FALSE;
  ASSERT_EQ(S_OK, workTemplate->get_MaintainHistory(&maintain));
  EXPECT_EQ(VARIANT_TRUE, maintain);
  // What happens to imported documents depends on isolation.
  const struct {
    VARIANT_BOOL isolated;
    LONG value;
    HRESULT expected;
  } cases[] = {{VARIANT_TRUE, 0, S_OK},          {VARIANT_TRUE, 1, S_OK},          {VARIANT_TRUE, 2, E_INVALIDARG},
               {VARIANT_TRUE, -1, E_INVALIDARG}, {VARIANT_FALSE, 0, S_OK},         {VARIANT_FALSE, 1, E_INVALIDARG},
               {VARIANT_FALSE, 2, S_OK},         {VARIANT_FALSE, 3, S_OK},         {VARIANT_FALSE, 4, E_INVALIDARG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.isolated << " " << c.value);
    ASSERT_EQ(S_OK, isolation->put_WorkIsolationMode(c.isolated)) << Text();
    EXPECT_EQ(c.expected, isolation->put_OnImportDocument(c.value));
  }
  LONG value = -1;
  ASSERT_EQ(S_OK, isolation->get_OnImportDocument(&value));
  EXPECT_EQ(3, value);
  EXPECT_EQ(E_POINTER, isolation->get_OnImportDocument(nullptr));
  // The class follows the display name; a taken name is refused.
  ASSERT_EQ(S_OK, workTemplate->put_DisplayName(BStr(u"Work Template"))) << Text();
  ComPtr<IDispatch> cls;
  ASSERT_EQ(S_OK, workTemplate->get_Class(&cls));
  BStr className;
  ASSERT_EQ(S_OK, As<IKSClass>(cls.Get(), IID_IKSClass)->get_DisplayName(&className));
  EXPECT_EQ(u"Work Template", std::u16string(className.View()));
  ComPtr<IKSWorkPackageTemplate> other = NewTemplate(u"Other");
  EXPECT_EQ(KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS, other->put_DisplayName(BStr(u"Work Template")));
  // The class IDs of a template and of a work area's settings view; the view has no vault-level switch.
  BStr classId;
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(workTemplate.Get(), IID_IPersistKSObject);
  ASSERT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C11-B4AD-11D0-A75C-002018345407}", std::u16string(classId.View()));
  CKSError error;
  ComPtr<IKSWorkPackageTemplate> view;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageTemplate::CreateAndInitialize(error, nullptr, PersistentOf(other.Get()).Get(),
                                                                   true, &view));
  BStr viewId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(view.Get(), IID_IPersistKSObject)->GetClassID(&viewId));
  EXPECT_EQ(u"{87CB6C14-B4AD-11D0-A75C-002018345407}", std::u16string(viewId.View()));
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(E_NOTIMPL, view->get_VaultLevelAllowed(&allowed));
  EXPECT_EQ(E_NOTIMPL, view->put_MaintainHistory(VARIANT_TRUE));
  // Unbound: every operation needs the stored object.
  ComPtr<IKSWorkPackageTemplate> unbound;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageTemplate::CreateInstanceDirect(nullptr, &unbound));
  BStr name;
  EXPECT_EQ(KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, unbound->get_Name(&name));
  EXPECT_EQ(KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, unbound->Validate());
}

TEST_F(WorkTemplate, StateNamesKindsAndTransitionActionsAgree) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  // Names: unique among the template's states; none given makes a new one each time.
  ComPtr<IKSWorkPackageState> open = State(workTemplate.Get(), u"Open", kInitial);
  ComPtr<IKSWorkPackageState> twin, first, second;
  EXPECT_EQ(KSEDM_E_WORKPACKAGESTATUSALREADYEXISTS, workTemplate->NewState(BStr(u"Open"), &twin));
  EXPECT_FALSE(twin);
  ASSERT_EQ(S_OK, workTemplate->NewState(nullptr, &first)) << Text();
  ASSERT_EQ(S_OK, workTemplate->NewState(BStr(u""), &second)) << Text();
  EXPECT_NE(NameOf(first.Get()), NameOf(second.Get()));
  // Kinds: 1 to 3, one initial state (the initial state itself may be set again).
  LONG kind = -1;
  ASSERT_EQ(S_OK, first->get_Kind(&kind));
  EXPECT_EQ(0, kind);
  EXPECT_EQ(E_INVALIDARG, first->put_Kind(0));
  EXPECT_EQ(E_INVALIDARG, first->put_Kind(4));
  EXPECT_EQ(KSEDM_E_ONLYONEINITIALSTATEALLOWED, first->put_Kind(kInitial));
  EXPECT_EQ(S_OK, open->put_Kind(kInitial)) << Text();
  // Actions: 1 to 5; towards an end state 2 and 4 only, checked whichever is set first.
  ComPtr<IKSWorkPackageState> done = State(workTemplate.Get(), u"Done", kEnd);
  ComPtr<IKSWorkPackageTransition> transition = Transition(workTemplate.Get(), u"Finish", open.Get(), nullptr);
  ASSERT_TRUE(transition);
  EXPECT_EQ(E_INVALIDARG, transition->put_ChangedDocumentsAction(0));
  EXPECT_EQ(E_INVALIDARG, transition->put_ChangedDocumentsAction(6));
  ASSERT_EQ(S_OK, transition->put_UnchangedDocumentsAction(5)) << Text();  // no target yet
  EXPECT_EQ(KSEDM_E_INCOMPATIBLETARGETSTATE, transition->put_TargetState(done.Get()));
  ComPtr<IKSWorkPackageState> target;
  EXPECT_EQ(KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED, transition->get_TargetState(&target));
  ASSERT_EQ(S_OK, transition->put_UnchangedDocumentsAction(4)) << Text();
  ASSERT_EQ(S_OK, transition->put_TargetState(done.Get())) << Text();
  for (LONG action : {1, 3, 5}) {
    EXPECT_EQ(KSEDM_E_INCOMPATIBLETARGETSTATE, transition->put_ChangedDocumentsAction(action)) << action;
  }
  EXPECT_EQ(S_OK, transition->put_ChangedDocumentsAction(4)) << Text();
  // A state reached with action 5 cannot become an end state; with 2 and 4 it can.
  ComPtr<IKSWorkPackageState> work = State(workTemplate.Get(), u"Work", kIntermediate);
  ComPtr<IKSWorkPackageTransition> into = Transition(workTemplate.Get(), u"Begin", open.Get(), work.Get());
  ASSERT_EQ(S_OK, into->put_UnchangedDocumentsAction(5)) << Text();
  EXPECT_EQ(KSEDM_E_INCOMPATIBLETARGETSTATE, work->put_Kind(kEnd));
  ASSERT_EQ(S_OK, into->put_UnchangedDocumentsAction(2)) << Text();
  EXPECT_EQ(S_OK, work->put_Kind(kEnd)) << Text();
  // A source state holds one leaving transition of a name: moving there refuses a clash and keeps the old source.
  ComPtr<IKSWorkPackageTransition> clash = Transition(workTemplate.Get(), u"Other", work.Get(), nullptr);
  ASSERT_EQ(S_OK, clash->put_DisplayName(BStr(u"Begin"))) << Text();
  EXPECT_EQ(KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS, clash->put_SourceState(open.Get()));
  ComPtr<IKSWorkPackageState> source;
  ASSERT_EQ(S_OK, clash->get_SourceState(&source)) << Text();
  EXPECT_EQ(u"Work", NameOf(source.Get()));
  // No source: S_OK and null.
  ASSERT_EQ(S_OK, clash->put_SourceState(nullptr)) << Text();
  ASSERT_EQ(S_OK, clash->get_SourceState(&source)) << Text();
  EXPECT_FALSE(source);
}

TEST_F(WorkTemplate, ItemsLeavingTheCollectionsTakeTheirLinksAlong) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSWorkPackageState> open = State(workTemplate.Get(), u"Open", kInitial);
  ComPtr<IKSWorkPackageState> done = State(workTemplate.Get(), u"Done", kEnd);
  ComPtr<IKSWorkPackageTransition> finish = Transition(workTemplate.Get(), u"Finish", open.Get(), done.Get());
  ComPtr<IKSWorkPackageTransition> close = Transition(workTemplate.Get(), u"Close", open.Get(), done.Get());
  ASSERT_TRUE(finish && close);
  ASSERT_TRUE(Privilege(u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_WT_Close"));
  // A privilege no longer under its key counts as removed.
  ASSERT_EQ(S_OK, Privilege(u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_WT_Finish")->PutInternalName(BStr(u"Elsewhere")))
      << Text();
  ComPtr<IDispatch> transitions;
  ASSERT_EQ(S_OK, workTemplate->get_Transitions(&transitions)) << Text();
  ComPtr<IKSTableViewCollection> items = As<IKSTableViewCollection>(transitions.Get(), IID_IKSTableViewCollection);
  for (const char16_t* name : {u"Finish", u"Close"}) {
    SCOPED_TRACE(WideToUtf8(name));
    ComPtr<IKSWorkPackageTransition> leaving = std::u16string(name) == u"Close" ? close : finish;
    const LONG index = IndexOf(transitions.Get(), leaving.Get());
    ASSERT_LE(0, index);
    ASSERT_EQ(S_OK, items->Remove(VariantValue(index).Get())) << Text();
    EXPECT_FALSE(Privilege(std::u16string(u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_WT_") + name));
    ComPtr<IKSWorkPackageState> source;
    ASSERT_EQ(S_OK, leaving->get_SourceState(&source)) << Text();
    EXPECT_FALSE(source);
  }
  // A state that leaves takes the transitions' targets with it.
  ComPtr<IKSWorkPackageTransition> again = Transition(workTemplate.Get(), u"Again", open.Get(), done.Get());
  ComPtr<IDispatch> states;
  ASSERT_EQ(S_OK, workTemplate->get_States(&states)) << Text();
  const LONG index = IndexOf(states.Get(), done.Get());
  ASSERT_LE(0, index);
  ASSERT_EQ(S_OK,
            As<IKSTableViewCollection>(states.Get(), IID_IKSTableViewCollection)->Remove(VariantValue(index).Get()))
      << Text();
  ComPtr<IKSWorkPackageState> target;
  EXPECT_EQ(KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED, again->get_TargetState(&target));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Made by class ID, a state or transition is unbound until bound to its object; a state's security items are its own
// while no work area is in it.
TEST_F(WorkTemplate, StatesAndTransitionsNeedTheirObjects) {
  ComPtr<IKSWorkPackageState> state;
  ComPtr<IKSWorkPackageTransition> transition;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateInstanceDirect(nullptr, &state));
  ASSERT_EQ(S_OK, edm::CKSWorkPackageTransition::CreateInstanceDirect(nullptr, &transition));
  LONG value = 0;
  BStr name;
  VARIANT_BOOL granted = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_WORKPACKAGESTATENOTINITIALIZED, state->get_Kind(&value));
  EXPECT_EQ(KSEDM_E_WORKPACKAGESTATENOTINITIALIZED, state->put_DisplayName(BStr(u"Open")));
  EXPECT_EQ(KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED, transition->get_Name(&name));
  EXPECT_EQ(KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED, transition->put_ChangedDocumentsAction(2));
  EXPECT_EQ(KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED, transition->get_CanExecute(&granted));
  EXPECT_EQ(VARIANT_FALSE, granted);

  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSWorkPackageState> open = State(workTemplate.Get(), u"Open", kInitial);
  ASSERT_TRUE(open);
  VariantValue descriptor;
  ASSERT_EQ(S_OK, open->get_SecurityData1(descriptor.Ptr())) << Text();
  EXPECT_EQ(S_OK, open->put_SecurityData0(descriptor.Get())) << Text();
  LONG rights = 0;
  EXPECT_EQ(S_OK, open->get_AccessRights0(&rights)) << Text();
  BStr unique;
  EXPECT_EQ(E_INVALIDARG, open->MakeUniqueTransitionName(BStr(u""), &unique));
  ASSERT_EQ(S_OK, open->MakeUniqueTransitionName(BStr(u"Next"), &unique)) << Text();
  EXPECT_EQ(u"Next", std::u16string(unique.View()));
}

// A work area's settings view renames the work area alone: its class is its template's, shared by every work area
// of the kind, and keeps the template's name.
TEST_F(WorkTemplate, TheSettingsViewOfAWorkAreaRenamesThatWorkAreaAlone) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSObject> workArea = NewObject(u"WT", u"Area 1");
  ASSERT_TRUE(workArea);
  CKSError error;
  ComPtr<IKSWorkPackageTemplate> view;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageTemplate::CreateAndInitialize(error, nullptr, workArea.Get(), true, &view));
  ASSERT_EQ(S_OK, view->put_DisplayName(BStr(u"Area 2"))) << Text();
  EXPECT_EQ(u"Area 2", NameOf(view.Get()));
  ComPtr<IDispatch> cls;
  ASSERT_EQ(S_OK, workTemplate->get_Class(&cls)) << Text();
  BStr className;
  ASSERT_EQ(S_OK, As<IKSClass>(cls.Get(), IID_IKSClass)->get_DisplayName(&className));
  EXPECT_EQ(u"WT", std::u16string(className.View()));
  // The view's description is the work area's name.
  BStr description;
  ASSERT_EQ(S_OK, view->get_Description(&description)) << Text();
  EXPECT_EQ(u"Area 2", std::u16string(description.View()));
}

// A work area keeps the state it is in: its settings view refuses to let that state go, and lets the others go.
TEST_F(WorkTemplate, AWorkAreaKeepsItsCurrentState) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSObject> workArea = NewObject(u"WT", u"Area 1");
  ASSERT_TRUE(workArea);
  CKSError error;
  ComPtr<IKSWorkPackageTemplate> view;
  ASSERT_EQ(S_OK, edm::CKSWorkPackageTemplate::CreateAndInitialize(error, nullptr, workArea.Get(), true, &view));
  ComPtr<IKSWorkPackageState> current = State(view.Get(), u"Open", kInitial);
  ComPtr<IKSWorkPackageState> other = State(view.Get(), u"Done", kEnd);
  ASSERT_TRUE(current && other);
  ASSERT_EQ(S_OK, workArea->AddRelation(nullptr, PersistentOf(current.Get()).Get(), kKsLinkWorkPackageCurrentState, 0))
      << Text();
  ComPtr<IDispatch> states;
  ASSERT_EQ(S_OK, view->get_States(&states)) << Text();
  ComPtr<IKSTableViewCollection> items = As<IKSTableViewCollection>(states.Get(), IID_IKSTableViewCollection);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(KSOM_E_REMOVINGNOTALLOWED, items->Remove(VariantValue(IndexOf(states.Get(), current.Get())).Get()));
  EXPECT_NE(std::u16string::npos, ErrorText().find(u"Cannot remove current state."));
  EXPECT_EQ(S_OK, items->Remove(VariantValue(IndexOf(states.Get(), other.Get())).Get())) << Text();
  EXPECT_EQ(1, CountOf(states.Get()));
}

// A transition whose privilege cannot be made (its key taken by something that is no privilege): the transaction
// keeps neither the transition nor its name.
TEST_F(WorkTemplate, ANewTransitionThatFailsHalfwayLeavesNothingBehind) {
  {
    ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
    ASSERT_TRUE(workTemplate);
    ComPtr<IKSObject> squatter = NewObject(u"KSFolder", nullptr);
    ASSERT_TRUE(squatter);
    ASSERT_EQ(S_OK, squatter->PutInternalName(BStr(u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_WT_T1"))) << Text();
    ASSERT_EQ(S_OK, root_->AddRelation(nullptr, squatter.Get(), kKsPrivilegesLink, 1)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IKSObject> object = Child(root_.Get(), kKsWorkPackageTemplatesLink, u"WT");
  ASSERT_TRUE(object);
  {
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    ComPtr<IKSWorkPackageTemplate> workTemplate = As<IKSWorkPackageTemplate>(typed.Get(), IID_IKSWorkPackageTemplate);
    ASSERT_TRUE(workTemplate);
    ComPtr<IKSWorkPackageTransition> transition;
    EXPECT_TRUE(FAILED(workTemplate->NewTransition(BStr(u"T1"), &transition)));
    EXPECT_FALSE(transition);
  }
  object.Reset();
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(EndSection(false));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  object = Child(root_.Get(), kKsWorkPackageTemplatesLink, u"WT");
  ASSERT_TRUE(object);
  LONG transitions = -1;
  ASSERT_EQ(S_OK, object->GetChildCount(kKsLinkWorkPackageTransitions, &transitions));
  EXPECT_EQ(0, transitions);
}

}  // namespace
