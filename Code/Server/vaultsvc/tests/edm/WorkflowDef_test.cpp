// Workflow definitions on a real section: one initial and one end state at most, transitions only inside the
// definition and along the graph's rules, the definition's privileges renamed with it, its settings, and what
// its live collections do when an item is removed (a state only while nothing uses it, with its transitions).
#include "workflow/CKSWorkflowDef.h"
#include "workflow/CKSWorkflowState.h"
#include "workflow/CKSWorkflowTransition.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using edm::CKSWorkflowDef;

class WorkflowDefTest : public WorkflowModelTest {
 protected:
  static constexpr LONG kOrdinary = 0, kInitial = 1, kEnd = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    WorkflowClass(u"KSWorkflowDef", u"KSWorkflowDefPropertySet", {{u"_DESCRIPTION", kText}, {u"_WFMANOPT", kLong}});
    WorkflowClass(u"KSWorkflowState", u"KSWorkflowStatePropertySet", {{u"_TYPE", kLong}});
    WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet",
                  {{u"_CREATENEWREVISION", kBool}, {u"_LOGICALOR", kBool}, {u"_ILOCKLOGICALOR", kBool}});
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSWorkflowState", CLSID_KSWorkflowState,
                                            &CreateWrapper<edm::CKSWorkflowState, IKSWorkflowState>));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSWorkflowTransition", CLSID_KSWorkflowTransition,
                                            &CreateWrapper<edm::CKSWorkflowTransition, IKSWorkflowTransition>));
    environment_ = NewObject(WorkflowClass(u"KSEnvironment", nullptr, {}), u"Environment");
    creator_ = Bind(environment_.Get());
    definition_ = NewDefinition(u"Release");
  }
  void TearDown() override {
    definition_.Reset();
    creator_.Reset();
    environment_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSWorkflowDef> NewDefinition(const char16_t* name, HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowDef").Get(), nullptr);
    ComPtr<IKSWorkflowDef> made;
    EXPECT_EQ(expected,
              CKSWorkflowDef::CreateNew(creator_->Error(), nullptr, object.Get(), environment_.Get(), name, &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, environment_->AddRelation(nullptr, object.Get(), kKsDefinitionEnvironmentLink, 0)); }
    return made;
  }
  ComPtr<IKSWorkflowState> State(IKSWorkflowDef* definition, const char16_t* name, LONG type) {
    ComPtr<IKSWorkflowState> state;
    EXPECT_EQ(S_OK, definition->NewState(BStr(name), type, &state)) << Text();
    return state;
  }
  LONG TransitionCount() {
    ComPtr<IKSTableViewCollection> transitions;
    EXPECT_EQ(S_OK, definition_->get_Transitions(&transitions)) << Text();
    LONG count = -1;
    if (transitions) { EXPECT_EQ(S_OK, transitions->get_Count(&count)); }
    return count;
  }
  // Removes the state through the definition's state collection, named by its ID text.
  HRESULT RemoveState(IKSWorkflowState* state) {
    ComPtr<IKSTableViewCollection> states;
    EXPECT_EQ(S_OK, definition_->get_States(&states)) << Text();
    BStr id;
    EXPECT_EQ(S_OK, PersistentOf(state)->GetIDText(&id));
    VariantValue position;
    position.Ptr()->vt = VT_I4;
    EXPECT_EQ(S_OK, states->IndexOf(VariantValue(id.Get()).Get(), &position.Ptr()->lVal)) << Text();
    return states->Remove(position.Get());
  }
  LONG StateCount() {
    ComPtr<IKSTableViewCollection> states;
    EXPECT_EQ(S_OK, definition_->get_States(&states)) << Text();
    LONG count = -1;
    if (states) { EXPECT_EQ(S_OK, states->get_Count(&count)); }
    return count;
  }

  ComPtr<IKSObject> environment_;
  ComPtr<EdmTestModel> creator_;
  ComPtr<IKSWorkflowDef> definition_;
};

TEST_F(WorkflowDefTest, ADefinitionHasOneInitialAndOneEndStateAtMost) {
  ComPtr<IKSWorkflowState> state;
  ASSERT_EQ(S_OK, definition_->NewState(BStr(u"Start"), kInitial, &state)) << Text();
  ASSERT_EQ(S_OK, definition_->NewState(BStr(u"Done"), kEnd, &state)) << Text();
  ASSERT_EQ(S_OK, definition_->NewState(BStr(u"Review"), kOrdinary, &state)) << Text();
  ASSERT_EQ(S_OK, definition_->NewState(BStr(u"Approve"), kOrdinary, &state)) << Text();
  struct Case {
    LONG type;
    HRESULT expected;
  };
  const Case cases[] = {{kInitial, KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED},
                        {kEnd, KSEDM_E_ONLYONEWORKFLOWENDSTATEALLOWED},
                        {3, E_INVALIDARG},
                        {-1, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.expected, definition_->NewState(BStr(u"Another"), c.type, &state));
    EXPECT_FALSE(state);
  }
  EXPECT_EQ(4, StateCount());
  // Another definition has its own initial state.
  ComPtr<IKSWorkflowDef> other = NewDefinition(u"Change");
  EXPECT_EQ(S_OK, other->NewState(BStr(u"Start"), kInitial, &state)) << Text();

  ComPtr<IKSWorkflowState> initial;
  ASSERT_EQ(S_OK, static_cast<CKSWorkflowDef*>(definition_.Get())->GetInitialState(&initial)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, initial->get_Name(&name));
  EXPECT_EQ(u"Start", std::u16string(name.View()));
}

TEST_F(WorkflowDefTest, TransitionsFollowTheGraphRulesInsideTheDefinition) {
  ComPtr<IKSWorkflowState> start = State(definition_.Get(), u"Start", kInitial);
  ComPtr<IKSWorkflowState> review = State(definition_.Get(), u"Review", kOrdinary);
  ComPtr<IKSWorkflowState> done = State(definition_.Get(), u"Done", kEnd);
  ComPtr<IKSWorkflowDef> other = NewDefinition(u"Change");
  ComPtr<IKSWorkflowState> foreign = State(other.Get(), u"Elsewhere", kOrdinary);
  struct Case {
    const char16_t* name;
    IKSWorkflowState* source;
    IKSWorkflowState* target;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Begin", start.Get(), review.Get(), S_OK},       {u"Finish", review.Get(), done.Get(), S_OK},
      {u"Again", review.Get(), review.Get(), S_OK},      {u"Shortcut", start.Get(), done.Get(), E_INVALIDARG},
      {u"Restart", review.Get(), start.Get(), E_INVALIDARG}, {u"Reopen", done.Get(), review.Get(), E_INVALIDARG},
      {u"Across", review.Get(), foreign.Get(), E_INVALIDARG}, {u"Missing", review.Get(), nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IKSWorkflowTransition> transition;
    EXPECT_EQ(c.expected, definition_->NewTransition(BStr(c.name), c.source, c.target, &transition)) << Text();
    EXPECT_EQ(c.expected == S_OK, static_cast<bool>(transition));
  }
  ComPtr<IKSTableViewCollection> transitions;
  ASSERT_EQ(S_OK, definition_->get_Transitions(&transitions)) << Text();
  LONG count = 0;
  ASSERT_EQ(S_OK, transitions->get_Count(&count));
  EXPECT_EQ(3, count);

  // A transition taken out of the definition also leaves its source state.
  VariantValue first;
  first.Ptr()->vt = VT_I4;
  first.Ptr()->lVal = 0;
  ASSERT_EQ(S_OK, transitions->Remove(first.Get())) << Text();
  LONG leaving = 0, leavingAfter = 0;
  ASSERT_EQ(S_OK, PersistentOf(start.Get())->GetChildCount(kKsTransitionSourceLink, &leaving));
  ASSERT_EQ(S_OK, PersistentOf(review.Get())->GetChildCount(kKsTransitionSourceLink, &leavingAfter));
  EXPECT_EQ(2, leaving + leavingAfter);  // three made, one taken out with its source link
}

TEST_F(WorkflowDefTest, AStateGoesOnlyUnusedAndTakesItsTransitionsAndPrivilegeLinks) {
  ComPtr<IKSWorkflowState> start = State(definition_.Get(), u"Start", kInitial);
  ComPtr<IKSWorkflowState> review = State(definition_.Get(), u"Review", kOrdinary);
  ComPtr<IKSWorkflowState> check = State(definition_.Get(), u"Check", kOrdinary);
  ComPtr<IKSWorkflowState> done = State(definition_.Get(), u"Done", kEnd);
  const std::pair<IKSWorkflowState*, IKSWorkflowState*> edges[] = {
      {start.Get(), review.Get()}, {review.Get(), review.Get()}, {review.Get(), check.Get()},
      {check.Get(), review.Get()}, {check.Get(), done.Get()}};
  for (auto [source, target] : edges) {
    ComPtr<IKSWorkflowTransition> transition;
    ASSERT_EQ(S_OK, definition_->NewTransition(nullptr, source, target, &transition)) << Text();
  }
  ComPtr<IKSObject> privilege = NewObject(WorkflowClass(u"EdmTestPrivilege", nullptr, {}), nullptr);
  ASSERT_EQ(S_OK, PersistentOf(review.Get())->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();

  // In use: a document stands in the state, or a document type refers to it. Either keeps it and its transitions.
  BStr reviewId;
  ASSERT_EQ(S_OK, PersistentOf(review.Get())->GetIDText(&reviewId));
  ComPtr<IKSObject> document = NewObject(WorkflowClass(u"EdmTestDocument", nullptr, {}), nullptr);
  ComPtr<IKSObject> documentType = NewObject(WorkflowClass(u"EdmTestDocumentType", nullptr, {}), nullptr);
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  struct Use {
    const char* what;
    std::function<HRESULT()> make, undo;
  };
  const Use uses[] = {
      {"a document stands in it",
       [&] { return SetAttribute(document.Get(), u"__WORKFLOW_STATE", VariantValue(reviewId.Get()).Get()); },
       [&] { return SetAttribute(document.Get(), u"__WORKFLOW_STATE", none.Get()); }},
      {"a document type refers to it",
       [&] { return documentType->AddRelation(nullptr, PersistentOf(review.Get()).Get(), kKsDocumentTypeStateLink, 0); },
       [&] { return documentType->RemoveChild(PersistentOf(review.Get()).Get(), kKsDocumentTypeStateLink); }},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.what);
    ASSERT_EQ(S_OK, use.make()) << Text();
    EXPECT_EQ(KSOM_E_REMOVINGNOTALLOWED, RemoveState(review.Get()));
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = review.Get();
    review->AddRef();
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(KSEDM_E_CANNOTREMOVEWORKFLOWSTATE,
              As<IKSEventSinkHost>(definition_.Get(), IID_IKSEventSinkHost)->BeforeRemove(1, item.Ptr(), &allowed));
    EXPECT_EQ(VARIANT_FALSE, allowed);
    EXPECT_EQ(4, StateCount());
    EXPECT_EQ(5, TransitionCount());
    ASSERT_EQ(S_OK, use.undo()) << Text();
  }

  // Unused, it goes with every transition into and out of it (the loop once), and gives its privileges up; a
  // list of the transitions read before shows the one left, whose source state reads.
  ComPtr<IKSTableViewCollection> held;
  ASSERT_EQ(S_OK, definition_->get_Transitions(&held)) << Text();
  LONG listed = -1;
  ASSERT_EQ(S_OK, held->get_Count(&listed));
  ASSERT_EQ(5, listed);
  ASSERT_EQ(S_OK, RemoveState(review.Get())) << Text();
  EXPECT_EQ(3, StateCount());
  EXPECT_EQ(1, TransitionCount());
  ASSERT_EQ(S_OK, held->get_Count(&listed));
  EXPECT_EQ(1, listed);
  for (LONG i = 0; i < listed; ++i) {
    VariantValue item;
    ASSERT_EQ(S_OK, held->Item(VariantValue(i).Get(), item.Ptr())) << Text();
    ASSERT_EQ(VT_DISPATCH, item.Type());
    ComPtr<IDispatch> source;
    EXPECT_EQ(S_OK, As<IKSWorkflowTransition>(item.Get().pdispVal, IID_IKSWorkflowTransition)->get_SourceState(&source))
        << Text();
    EXPECT_TRUE(source);
  }
  LONG leaving = -1, holders = -1;
  ASSERT_EQ(S_OK, PersistentOf(start.Get())->GetChildCount(kKsTransitionSourceLink, &leaving));
  EXPECT_EQ(0, leaving);
  ASSERT_EQ(S_OK, PersistentOf(check.Get())->GetChildCount(kKsTransitionSourceLink, &leaving));
  EXPECT_EQ(1, leaving);
  ASSERT_EQ(S_OK, privilege->GetParentCount(kKsRoleGrantLink, &holders));
  EXPECT_EQ(0, holders);
}

TEST_F(WorkflowDefTest, TheDefinitionsPrivilegesAreRenamedWithIt) {
  ComPtr<IUnknown> store;
  ASSERT_EQ(S_OK, creator_->GetMetaStoreObject(&store));
  ComPtr<IKSObject> storeObject = As<IKSObject>(store.Get(), IID_IKSObject);
  IKSClass* privilegeClass = WorkflowClass(u"EdmTestPrivilege", nullptr, {});
  for (const char16_t* key : edm::kDefinitionPrivilegeKeys) {
    ComPtr<IKSObject> privilege = NewObject(privilegeClass, nullptr);
    ASSERT_EQ(S_OK, privilege->PutInternalName(BStr((std::u16string(key) + u"_Release").c_str())));
    ASSERT_EQ(S_OK, storeObject->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
  }
  ComPtr<IKSWorkflowDef> other = NewDefinition(u"Change");
  EXPECT_EQ(KSEDM_E_WORKFLOWDEFALREADYEXISTS, other->put_Name(BStr(u"Release")));
  EXPECT_EQ(S_OK, definition_->put_Name(BStr(u"Release")));
  ASSERT_EQ(S_OK, definition_->put_Name(BStr(u"Publish"))) << Text();
  for (const char16_t* key : edm::kDefinitionPrivilegeKeys) {
    SCOPED_TRACE(WideToUtf8(key));
    ComPtr<IKSObject> found;
    EXPECT_EQ(S_OK, storeObject->FindChildByInternalName(kKsPrivilegesLink,
                                                         BStr((std::u16string(key) + u"_Publish").c_str()), &found));
    EXPECT_EQ(KSOM_E_OBJECTNOTFOUND,
              storeObject->FindChildByInternalName(kKsPrivilegesLink,
                                                   BStr((std::u16string(key) + u"_Release").c_str()), &found));
  }
  EXPECT_EQ(S_FALSE, definition_->put_DisplayName(BStr(u"Release")));
}

TEST_F(WorkflowDefTest, SettingsAndEditorDataAreKept) {
  for (LONG option : {2, -1}) EXPECT_EQ(E_INVALIDARG, definition_->put_ManagerOption(option));
  ASSERT_EQ(S_OK, definition_->put_ManagerOption(1));
  LONG option = 0;
  ASSERT_EQ(S_OK, definition_->get_ManagerOption(&option));
  EXPECT_EQ(1, option);
  VariantValue layout;
  layout.Ptr()->vt = VT_BSTR;
  layout.Ptr()->bstrVal = SysAllocString(u"<graph/>");
  ASSERT_EQ(S_OK, definition_->put_GUIData(layout.Get())) << Text();
  VariantValue read;
  ASSERT_EQ(S_OK, definition_->get_GUIData(read.Ptr())) << Text();
  ASSERT_EQ(VT_BSTR, read.Type());
  EXPECT_EQ(u"<graph/>", std::u16string(read.Get().bstrVal));

  ComPtr<IKSWorkflowDef> unbound;
  ASSERT_EQ(S_OK, CKSWorkflowDef::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IKSWorkflowState> state;
  EXPECT_EQ(KSEDM_E_WORKFLOWDEFNOTINITIALIZED, unbound->NewState(BStr(u"x"), 0, &state));
  EXPECT_EQ(E_POINTER, unbound->NewState(BStr(u"x"), 0, nullptr));
  BStr classId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{D25318A8-D039-4DCD-9C0E-CD7FEA9DFF2B}", std::u16string(classId.View()));
}

}  // namespace
