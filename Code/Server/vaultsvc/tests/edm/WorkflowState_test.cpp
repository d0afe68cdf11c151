// Workflow states on a real section: the access-type and to-do option rules, the multiple-to-do flag that never
// goes with editing the content, the document icon that reads -1 until set, the consensus transition, the
// transitions leaving and entering the state, names unique in the definition, and the assignment list part.
#include "workflow/CKSWorkflowState.h"
#include "workflow/CKSWorkflowTransition.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

using edm::CKSWorkflowState;
using edm::CKSWorkflowTransition;

class WorkflowStateTest : public WorkflowModelTest {
 protected:
  static constexpr LONG kOrdinary = 0, kInitial = 1, kEnd = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    WorkflowClass(u"KSWorkflowState", u"KSWorkflowStatePropertySet",
                  {{u"_DESCRIPTION", kText}, {u"_COLOR", kLong}, {u"_TYPE", kLong}, {u"_ACCESSTYPE", kLong},
                   {u"_MANAGERANDTODOPER", kLong}, {u"_ALLOWMULTIPLETODO", kBool}, {u"_ALLOWMANUALCREVISION", kBool},
                   {u"_RETAINREVISIONAFTERWFEND", kBool}, {u"_NEWREVISIONNUMBERING", kLong},
                   {u"_DOCSTATUSTEXT", kText}, {u"_DOCTODOACTION", kText}, {u"_DOCICONINDEX", kLong}});
    WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet",
                  {{u"_CREATENEWREVISION", kBool}, {u"_LOGICALOR", kBool}, {u"_ILOCKLOGICALOR", kBool}});
    ASSERT_TRUE(NewObject(classes_.at(u"KSWorkflowTransition").Get(), nullptr));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSWorkflowTransition", CLSID_KSWorkflowTransition,
                                            &CreateWrapper<CKSWorkflowTransition, IKSWorkflowTransition>));
    definition_ = NewObject(WorkflowClass(u"KSWorkflowDef", nullptr, {}), u"Release process");
    creator_ = Bind(definition_.Get());
    review_ = NewState(u"Review", kOrdinary);
  }
  void TearDown() override {
    review_.Reset();
    creator_.Reset();
    definition_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSWorkflowState> NewState(const char16_t* name, LONG type, HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowState").Get(), nullptr);
    ComPtr<IKSWorkflowState> made;
    EXPECT_EQ(expected, CKSWorkflowState::CreateNew(creator_->Error(), nullptr, object.Get(), definition_.Get(), name,
                                                    type, &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, definition_->AddRelation(nullptr, object.Get(), kKsStateDefinitionLink, 0)); }
    return made;
  }
  ComPtr<IKSWorkflowTransition> Connect(IKSWorkflowState* source, IKSWorkflowState* target, const char16_t* name) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowTransition").Get(), nullptr);
    ComPtr<IKSWorkflowTransition> made;
    EXPECT_EQ(S_OK, CKSWorkflowTransition::CreateNew(creator_->Error(), nullptr, object.Get(), definition_.Get(),
                                                     name, source, target, &made))
        << Text();
    return made;
  }
  static LONG CountOf(IDispatch* view) {
    ComPtr<IKSTableViewCollectionBase> rows = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
    LONG count = -1;
    if (rows) { EXPECT_EQ(S_OK, rows->get_Count(&count)); }
    return count;
  }

  ComPtr<IKSObject> definition_;
  ComPtr<EdmTestModel> creator_;
  ComPtr<IKSWorkflowState> review_;
};

TEST_F(WorkflowStateTest, SeveralToDoPersonsNeverEditTheContent) {
  struct Case {
    LONG access;
    VARIANT_BOOL multiple;
    HRESULT expected;
  };
  const Case cases[] = {
      {0, VARIANT_TRUE, S_OK},          {2, VARIANT_TRUE, S_OK},   {1, VARIANT_FALSE, S_OK},
      {1, VARIANT_TRUE, KSEDM_E_NOTALLOWED_MULTIPLE_TODO_ON_EDIT}, {3, VARIANT_FALSE, E_INVALIDARG},
      {-1, VARIANT_FALSE, E_INVALIDARG},
  };
  LONG access = 0;
  VARIANT_BOOL multiple = VARIANT_FALSE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    LONG accessBefore = 0;
    VARIANT_BOOL multipleBefore = VARIANT_FALSE;
    ASSERT_EQ(S_OK, review_->get_AccessType(&accessBefore));
    ASSERT_EQ(S_OK, review_->get_AllowMultipleToDo(&multipleBefore));
    EXPECT_EQ(c.expected, review_->SetAccessType(c.access, c.multiple));
    ASSERT_EQ(S_OK, review_->get_AccessType(&access));
    ASSERT_EQ(S_OK, review_->get_AllowMultipleToDo(&multiple));
    EXPECT_EQ(c.expected == S_OK ? c.access : accessBefore, access);
    EXPECT_EQ(c.expected == S_OK ? c.multiple : multipleBefore, multiple);
  }
  // Data written around the rule still does not let several persons edit.
  IKSObject* object = PersistentOf(review_.Get()).Get();
  ASSERT_EQ(S_OK, SetAttribute(object, u"KSWorkflowStatePropertySet._ACCESSTYPE", VariantValue(LONG(1)).Get()));
  VariantValue on;
  on.Ptr()->vt = VT_BOOL;
  on.Ptr()->boolVal = VARIANT_TRUE;
  ASSERT_EQ(S_OK, SetAttribute(object, u"KSWorkflowStatePropertySet._ALLOWMULTIPLETODO", on.Get()));
  ASSERT_EQ(S_OK, review_->get_AllowMultipleToDo(&multiple));
  EXPECT_EQ(VARIANT_FALSE, multiple);
}

TEST_F(WorkflowStateTest, OnlyTheKnownToDoOptionsAreStored) {
  for (LONG option : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(S_OK, review_->put_ManagerAndToDoPersonOption(option)) << option;
  for (LONG option : {3, 7, -1}) EXPECT_EQ(E_INVALIDARG, review_->put_ManagerAndToDoPersonOption(option)) << option;
  LONG option = 0;
  ASSERT_EQ(S_OK, review_->get_ManagerAndToDoPersonOption(&option));
  EXPECT_EQ(6, option);
  LONG icon = 0;
  ASSERT_EQ(S_OK, review_->get_DocIconIndex(&icon));
  EXPECT_EQ(-1, icon);  // never set
  ASSERT_EQ(S_OK, review_->put_DocIconIndex(4));
  ASSERT_EQ(S_OK, review_->get_DocIconIndex(&icon));
  EXPECT_EQ(4, icon);
  LONG type = -1;
  ASSERT_EQ(S_OK, review_->get_Type(&type));
  EXPECT_EQ(kOrdinary, type);
}

TEST_F(WorkflowStateTest, TheStateKnowsItsTransitionsAndItsConsensusTransition) {
  ComPtr<IKSWorkflowState> approve = NewState(u"Approve", kOrdinary);
  ComPtr<IKSWorkflowState> done = NewState(u"Done", kEnd);
  ComPtr<IKSWorkflowTransition> pass = Connect(review_.Get(), approve.Get(), u"Pass");
  ComPtr<IKSWorkflowTransition> skip = Connect(review_.Get(), done.Get(), u"Skip");
  ComPtr<IKSWorkflowTransition> back = Connect(approve.Get(), review_.Get(), u"Back");

  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, review_->get_Transitions(0, &view)) << Text();
  EXPECT_EQ(2, CountOf(view.Get()));
  ASSERT_EQ(S_OK, review_->get_Transitions(1, &view)) << Text();
  EXPECT_EQ(1, CountOf(view.Get()));
  EXPECT_EQ(E_INVALIDARG, review_->get_Transitions(2, &view));
  EXPECT_EQ(E_INVALIDARG, review_->get_Transitions(-1, &view));

  bool linked = false;
  ASSERT_EQ(S_OK, CKSWorkflowState::IsOutgoingTransition(*creator_, review_.Get(), pass.Get(), &linked));
  EXPECT_TRUE(linked);
  ASSERT_EQ(S_OK, CKSWorkflowState::IsOutgoingTransition(*creator_, review_.Get(), back.Get(), &linked));
  EXPECT_FALSE(linked);

  ComPtr<IKSWorkflowTransition> consensus;
  ASSERT_EQ(S_OK, review_->get_ConsensusTransition(&consensus));
  EXPECT_FALSE(consensus);
  ASSERT_EQ(S_OK, review_->putref_ConsensusTransition(pass.Get())) << Text();
  ASSERT_EQ(S_OK, review_->putref_ConsensusTransition(skip.Get())) << Text();  // replaces
  ASSERT_EQ(S_OK, review_->get_ConsensusTransition(&consensus)) << Text();
  ASSERT_TRUE(consensus);
  BStr name;
  ASSERT_EQ(S_OK, consensus->get_Name(&name));
  EXPECT_EQ(u"Skip", std::u16string(name.View()));
  ASSERT_EQ(S_OK, CKSWorkflowState::IsConsensusTransition(*creator_, review_.Get(), pass.Get(), &linked));
  EXPECT_FALSE(linked);
  ASSERT_EQ(S_OK, review_->putref_ConsensusTransition(nullptr));
  ASSERT_EQ(S_OK, review_->get_ConsensusTransition(&consensus));
  EXPECT_FALSE(consensus);

  // A transition name offered for the state is free among its outgoing transitions.
  BStr offered;
  ASSERT_EQ(S_OK, review_->MakeUniqueTransitionName(BStr(u"Pass"), &offered)) << Text();
  EXPECT_NE(u"Pass", std::u16string(offered.View()));
  ASSERT_EQ(S_OK, review_->MakeUniqueTransitionName(BStr(u"Escalate"), &offered));
  EXPECT_EQ(u"Escalate", std::u16string(offered.View()));
  EXPECT_EQ(E_INVALIDARG, review_->MakeUniqueTransitionName(BStr(u""), &offered));
}

TEST_F(WorkflowStateTest, NamesAreUniqueInTheDefinitionAndTheListIsAPartOfTheState) {
  ComPtr<IKSWorkflowState> approve = NewState(u"Approve", kOrdinary);
  NewState(u"Review", kOrdinary, KSEDM_E_WORKFLOWSTATEALREADYEXISTS);
  EXPECT_EQ(S_OK, review_->put_Name(BStr(u"Review")));
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATEALREADYEXISTS, approve->put_Name(BStr(u"Review")));
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATEALREADYEXISTS, approve->put_DisplayName(BStr(u"Review")));
  EXPECT_EQ(S_OK, approve->put_DisplayName(BStr(u"Sign off"))) << Text();

  EXPECT_TRUE(As<IICWorkflowPropAssignments>(review_.Get(), IID_IICWorkflowPropAssignments));
  ComPtr<IKSWorkflowState> unbound;
  ASSERT_EQ(S_OK, CKSWorkflowState::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IICWorkflowPropAssignments> none;
  EXPECT_EQ(E_NOINTERFACE, unbound->QueryInterface(IID_IICWorkflowPropAssignments, reinterpret_cast<void**>(&none)));
  LONG type = 0;
  EXPECT_EQ(KSEDM_E_WORKFLOWSTATENOTINITIALIZED, unbound->get_Type(&type));
}

}  // namespace
