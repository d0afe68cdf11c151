// Workflow transitions on a real section: created between two states with their revision setting preset from the
// states' types and guarded against them, range checks of their settings, names unique among the definition's
// transitions (internal) and the source state's (display), their conditions, and the interlock filter and
// assignment list they are made of.
#include "workflow/CICWorkflowInterlockFilter.h"
#include "workflow/CKSWorkflowCondition.h"
#include "workflow/CKSWorkflowTransition.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

using edm::CKSWorkflowTransition;

VariantValue Long(LONG number) {
  VariantValue value;
  value.Ptr()->vt = VT_I4;
  value.Ptr()->lVal = number;
  return value;
}

class WorkflowTransitionTest : public WorkflowModelTest {
 protected:
  static constexpr LONG kOrdinary = 0, kInitial = 1, kEnd = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    ComPtr<IKSPropertySet> states;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSWorkflowStatePropertySet"), &states)) << Text();
    Define(states.Get(), u"_TYPE", kLong);
    WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet",
                  {{u"_DESCRIPTION", kText},
                   {u"_ICONINDEX", kLong},
                   {u"_EQUIVALENCETYPE", kLong},
                   {u"_EQUIVALENCETAG", kText},
                   {u"_CREATENEWREVISION", kBool},
                   {u"_RETAINREVISIONAFTERWFEND", kBool},
                   {u"_NEWREVISIONNUMBERING", kLong},
                   {u"_EVALFILTERCONDITIONS", kBool},
                   {u"_LOGICALOR", kBool},
                   {u"_ILOCKLOGICALOR", kBool}});
    definition_ = NewOwner(u"Release process");
    creator_ = Bind(definition_.Get());
    start_ = NewState(u"Start", kInitial);
    review_ = NewState(u"Review", kOrdinary);
    approve_ = NewState(u"Approve", kOrdinary);
    done_ = NewState(u"Done", kEnd);
  }
  void TearDown() override {
    creator_.Reset();
    definition_.Reset();
    start_.Reset();
    review_.Reset();
    approve_.Reset();
    done_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSObject> NewState(const char16_t* name, LONG type) {
    ComPtr<IKSObject> state = NewOwner(name);
    EXPECT_EQ(S_OK, SetAttribute(state.Get(), u"KSWorkflowStatePropertySet._TYPE", Long(type).Get())) << Text();
    return state;
  }
  // A new transition of the definition, made and linked as the definition does.
  ComPtr<IKSWorkflowTransition> NewTransition(IKSObject* source, IKSObject* target, const char16_t* name,
                                              HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowTransition").Get(), nullptr);
    ComPtr<IKSWorkflowTransition> made;
    EXPECT_EQ(expected, CKSWorkflowTransition::CreateNew(creator_->Error(), nullptr, object.Get(), definition_.Get(),
                                                         name, source, target, &made))
        << Text();
    if (made) {
      EXPECT_EQ(S_OK, definition_->AddRelation(nullptr, object.Get(), kKsTransitionDefinitionLink, 0)) << Text();
    }
    return made;
  }
  static VARIANT_BOOL NewRevision(IKSWorkflowTransition* transition) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ(S_OK, transition->get_CreateNewRevision(&value));
    return value;
  }

  ComPtr<IKSObject> definition_, start_, review_, approve_, done_;
  ComPtr<EdmTestModel> creator_;
};

TEST_F(WorkflowTransitionTest, ANewRevisionIsStartedOutOfTheInitialStateAndNeverIntoTheEnd) {
  struct Case {
    const char16_t* name;
    bool fromStart, toEnd;
    VARIANT_BOOL preset;
    HRESULT putTrue, putFalse;
  };
  const Case cases[] = {
      {u"Begin", true, false, VARIANT_TRUE, S_OK, E_INVALIDARG},
      {u"Finish", false, true, VARIANT_FALSE, E_INVALIDARG, S_OK},
      {u"Pass", false, false, VARIANT_FALSE, S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IKSWorkflowTransition> transition =
        NewTransition(c.fromStart ? start_.Get() : review_.Get(), c.toEnd ? done_.Get() : approve_.Get(), c.name);
    ASSERT_TRUE(transition);
    EXPECT_EQ(c.preset, NewRevision(transition.Get()));
    EXPECT_EQ(c.putTrue, transition->put_CreateNewRevision(VARIANT_TRUE));
    EXPECT_EQ(c.putFalse, transition->put_CreateNewRevision(VARIANT_FALSE));
  }
}

TEST_F(WorkflowTransitionTest, SettingsOutsideTheirRangeAreRefusedAndNothingIsWritten) {
  ComPtr<IKSWorkflowTransition> transition = NewTransition(review_.Get(), approve_.Get(), u"Pass");
  struct Case {
    HRESULT (IKSWorkflowTransition::*put)(LONG);
    HRESULT (IKSWorkflowTransition::*get)(LONG*);
    LONG value;
    HRESULT expected;
  };
  const Case cases[] = {
      {&IKSWorkflowTransition::put_EquivalenceType, &IKSWorkflowTransition::get_EquivalenceType, 3, S_OK},
      {&IKSWorkflowTransition::put_EquivalenceType, &IKSWorkflowTransition::get_EquivalenceType, 4, E_INVALIDARG},
      {&IKSWorkflowTransition::put_EquivalenceType, &IKSWorkflowTransition::get_EquivalenceType, -1, E_INVALIDARG},
      {&IKSWorkflowTransition::put_NewRevisionNumbering, &IKSWorkflowTransition::get_NewRevisionNumbering, 1, S_OK},
      {&IKSWorkflowTransition::put_NewRevisionNumbering, &IKSWorkflowTransition::get_NewRevisionNumbering, 2,
       E_INVALIDARG},
      {&IKSWorkflowTransition::put_IconIndex, &IKSWorkflowTransition::get_IconIndex, 17, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LONG before = 0, after = 0;
    ASSERT_EQ(S_OK, (transition.Get()->*c.get)(&before));
    EXPECT_EQ(c.expected, (transition.Get()->*c.put)(c.value));
    ASSERT_EQ(S_OK, (transition.Get()->*c.get)(&after));
    EXPECT_EQ(c.expected == S_OK ? c.value : before, after);
  }
}

TEST_F(WorkflowTransitionTest, NamesAreUniqueInTheDefinitionAndDisplayNamesAmongASourcesTransitions) {
  ComPtr<IKSWorkflowTransition> pass = NewTransition(review_.Get(), approve_.Get(), u"Pass");
  ComPtr<IKSWorkflowTransition> reject = NewTransition(review_.Get(), start_.Get(), u"Reject");
  ComPtr<IKSWorkflowTransition> finish = NewTransition(approve_.Get(), done_.Get(), u"Finish");
  NewTransition(approve_.Get(), review_.Get(), u"Pass", KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS);

  EXPECT_EQ(S_FALSE, pass->put_DisplayName(BStr(u"Pass")));
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, reject->put_DisplayName(BStr(u"Pass")));
  EXPECT_EQ(S_OK, finish->put_DisplayName(BStr(u"Pass"))) << Text();  // another source state

  EXPECT_EQ(S_OK, pass->put_Name(BStr(u"Pass")));
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, reject->put_Name(BStr(u"Finish")));
  EXPECT_EQ(S_OK, reject->put_Name(BStr(u"SendBack"))) << Text();
  BStr name;
  ASSERT_EQ(S_OK, reject->get_Name(&name));
  EXPECT_EQ(u"SendBack", std::u16string(name.View()));

  // A transition that lost its source state says so.
  ASSERT_EQ(S_OK, review_->RemoveChild(PersistentOf(pass.Get()).Get(), kKsTransitionSourceLink)) << Text();
  ComPtr<IDispatch> state;
  EXPECT_EQ(KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED, pass->get_SourceState(&state));
  EXPECT_EQ(KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED, pass->put_CreateNewRevision(VARIANT_TRUE));
}

TEST_F(WorkflowTransitionTest, ConditionsBelongToTheirTransition) {
  ASSERT_TRUE(NewConditionObject());
  ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSWorkflowCondition", CLSID_KSWorkflowCondition,
                                          &CreateWrapper<edm::CKSWorkflowCondition, IKSWorkflowCondition>));
  ComPtr<IKSWorkflowFilter> pass =
      As<IKSWorkflowFilter>(NewTransition(review_.Get(), approve_.Get(), u"Pass").Get(), IID_IKSWorkflowFilter);
  ComPtr<IKSWorkflowFilter> finish =
      As<IKSWorkflowFilter>(NewTransition(approve_.Get(), done_.Get(), u"Finish").Get(), IID_IKSWorkflowFilter);
  ComPtr<IKSWorkflowCondition> condition;
  ASSERT_EQ(S_OK, pass->NewCondition(BStr(u"Checked"), &condition)) << Text();
  ComPtr<IKSTableViewCollection> conditions;
  ASSERT_EQ(S_OK, pass->get_Conditions(&conditions)) << Text();
  LONG count = 0;
  ASSERT_EQ(S_OK, conditions->get_Count(&count));
  EXPECT_EQ(1, count);
  BStr id;
  ASSERT_EQ(S_OK, condition->get_ID(&id));
  ComPtr<IKSWorkflowCondition> found;
  EXPECT_EQ(S_OK, pass->GetCondition(id, &found)) << Text();
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, finish->GetCondition(id, &found));
  VARIANT_BOOL logicalOr = VARIANT_TRUE;
  ASSERT_EQ(S_OK, pass->get_LogicalOr(&logicalOr));
  EXPECT_EQ(VARIANT_FALSE, logicalOr);
}

TEST_F(WorkflowTransitionTest, TheTransitionIsMadeOfItsInterlockFilterAndAssignmentList) {
  ComPtr<IKSWorkflowTransition> pass = NewTransition(review_.Get(), approve_.Get(), u"Pass");
  ComPtr<IICWorkflowInterlockFilter> filter =
      As<IICWorkflowInterlockFilter>(pass.Get(), IID_IICWorkflowInterlockFilter);
  ASSERT_EQ(S_OK, filter->put_LogicalOr(VARIANT_TRUE));
  VariantValue stored =
      Attribute(PersistentOf(pass.Get()).Get(), u"KSWorkflowTransitionPropertySet._ILOCKLOGICALOR");
  ASSERT_EQ(VT_BOOL, stored.Type());
  EXPECT_EQ(VARIANT_TRUE, stored.Get().boolVal);
  EXPECT_TRUE(As<IICWorkflowPropAssignments>(pass.Get(), IID_IICWorkflowPropAssignments));

  // Bound again: new parts, and the old one a client holds still answers.
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(pass.Get(), IID_IPersistKSObject);
  ComPtr<IUnknown> object;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&object));
  ASSERT_EQ(S_OK, persist->InitializeObject(nullptr, object.Get())) << Text();
  ComPtr<IICWorkflowInterlockFilter> fresh = As<IICWorkflowInterlockFilter>(pass.Get(), IID_IICWorkflowInterlockFilter);
  EXPECT_NE(filter.Get(), fresh.Get());
  VARIANT_BOOL value = VARIANT_FALSE;
  EXPECT_EQ(S_OK, filter->get_LogicalOr(&value));
  EXPECT_EQ(S_OK, fresh->get_LogicalOr(&value));
  EXPECT_EQ(VARIANT_TRUE, value);

  ComPtr<IKSWorkflowTransition> unbound;
  ASSERT_EQ(S_OK, CKSWorkflowTransition::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IICWorkflowInterlockFilter> none;
  EXPECT_EQ(E_NOINTERFACE, unbound->QueryInterface(IID_IICWorkflowInterlockFilter, reinterpret_cast<void**>(&none)));
  BStr text;
  EXPECT_EQ(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, unbound->get_Description(&text));
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&text));
  EXPECT_EQ(u"{D25318A7-D039-4DCD-9C0E-CD7FEA9DFF2B}", std::u16string(text.View()));
}

}  // namespace
