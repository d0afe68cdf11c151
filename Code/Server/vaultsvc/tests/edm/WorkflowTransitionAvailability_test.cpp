// Whether a transition is offered, on a real section with a real transition, its conditions and its interlock
// filter, and a matcher that stands for the repository's query over the document: the override and scope rules
// that choose the conditions the document must meet, AND and OR, and the interlocks that decide last.
#include "workflow/CICWorkflowInterlockCondition.h"
#include "workflow/CKSTransitionAvailability.h"
#include "workflow/CKSWorkflowCondition.h"
#include "workflow/CKSWorkflowTransition.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsUnavailableConditionMatcher.h"
#include "workflow/KsUnavailableInterlockSites.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using edm::CKSTransitionAvailability;

// The document meets the conditions it is told to, and remembers which it was asked about.
class FakeMatcher final : public edm::KsConditionMatcher {
 public:
  HRESULT Matches(bool logicalOr, const std::vector<ComPtr<IKSWorkflowCondition>>& conditions,
                  bool* matches) override {
    asked.clear();
    for (const ComPtr<IKSWorkflowCondition>& condition : conditions) {
      BStr name;
      condition->get_Name(&name);
      asked.emplace_back(name.View());
    }
    lastOr = logicalOr;
    *matches = answer;
    return S_OK;
  }
  bool answer = true;
  bool lastOr = false;
  std::vector<std::u16string> asked;
};

class TransitionAvailabilityTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    ComPtr<IKSPropertySet> states;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSWorkflowStatePropertySet"), &states)) << Text();
    Define(states.Get(), u"_TYPE", kLong);
    WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet",
                  {{u"_CREATENEWREVISION", kBool}, {u"_EVALFILTERCONDITIONS", kBool}, {u"_LOGICALOR", kBool},
                   {u"_ILOCKLOGICALOR", kBool}});
    ASSERT_TRUE(NewConditionObject());
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSWorkflowCondition", CLSID_KSWorkflowCondition,
                                            &CreateWrapper<edm::CKSWorkflowCondition, IKSWorkflowCondition>));
    ASSERT_TRUE(
        NewObject(WorkflowClass(u"ICWorkflowInterlockCondition", u"ICWorkflowInterlockConditionPropertySet",
                                {{u"_ILOCKNAME", kText}, {u"_ILOCKLOCATION", kLong}, {u"_ILOCKDEFRESULT", kBool}}),
                  nullptr));
    ASSERT_NO_FATAL_FAILURE(
        RegisterWrapper(u"ICWorkflowInterlockCondition", CLSID_ICWorkflowInterlockCondition,
                        &CreateWrapper<edm::CICWorkflowInterlockCondition, IICWorkflowInterlockCondition>));
    definition_ = NewOwner(u"Release process");
    creator_ = Bind(definition_.Get());
    review_ = NewOwner(u"Review");
    approve_ = NewOwner(u"Approve");
    ASSERT_NO_FATAL_FAILURE(MakeTransition(u"Pass"));
  }
  void TearDown() override {
    filter_.Reset();
    transition_.Reset();
    review_.Reset();
    approve_.Reset();
    creator_.Reset();
    definition_.Reset();
    WorkflowModelTest::TearDown();
  }
  // A new transition between the two states, the one the test looks at from now on.
  void MakeTransition(const char16_t* name) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowTransition").Get(), nullptr);
    ASSERT_EQ(S_OK, edm::CKSWorkflowTransition::CreateNew(creator_->Error(), nullptr, object.Get(), definition_.Get(),
                                                          name, review_.Get(), approve_.Get(), &transition_))
        << Text();
    ASSERT_EQ(S_OK, transition_->put_EvalFilterConditions(VARIANT_TRUE));
    filter_ = As<IKSWorkflowFilter>(transition_.Get(), IID_IKSWorkflowFilter);
  }
  void AddCondition(const char16_t* name, bool overridable, LONG scope) {
    ComPtr<IKSWorkflowCondition> condition;
    ASSERT_EQ(S_OK, filter_->NewCondition(BStr(name), &condition)) << Text();
    ASSERT_EQ(S_OK, condition->put_CanBeOverridden(overridable ? VARIANT_TRUE : VARIANT_FALSE));
    ASSERT_EQ(S_OK, condition->put_Scope(scope));
  }
  bool Available(bool overrideAllowed) {
    edm::KsUnavailableInterlockSites sites;
    CKSTransitionAvailability availability(creator_->Error(), matcher_, sites);
    bool available = false;
    EXPECT_EQ(S_OK, availability.IsTransitionAvailable(transition_.Get(), overrideAllowed, &available)) << Text();
    return available;
  }

  ComPtr<IKSObject> definition_, review_, approve_;
  ComPtr<EdmTestModel> creator_;
  ComPtr<IKSWorkflowTransition> transition_;
  ComPtr<IKSWorkflowFilter> filter_;
  FakeMatcher matcher_;
};

TEST_F(TransitionAvailabilityTest, TheRulesChooseTheConditionsTheDocumentMustMeet) {
  using Names = std::vector<std::u16string>;
  struct Condition {
    const char16_t* name;
    bool overridable;
    LONG scope;
  };
  struct Case {
    const char* what;
    std::vector<Condition> conditions;
    bool logicalOr, evaluate, overrideAllowed, matcherAnswer;
    bool available;
    Names asked;  // the conditions the matcher was asked about; empty: not asked
  };
  const Case cases[] = {
      {"conditions not evaluated", {{u"A", false, 1}}, false, false, false, false, true, {}},
      {"no conditions", {}, false, true, false, false, true, {}},
      {"all overridable, manager", {{u"B", true, 1}}, false, true, true, false, true, {}},
      {"all overridable, to-do person", {{u"B", true, 1}}, false, true, false, true, true, {u"B"}},
      {"AND loses one to the scope", {{u"A", false, 1}, {u"C", false, 0}}, false, true, false, true, false, {}},
      {"OR keeps the rest", {{u"A", false, 1}, {u"C", false, 0}}, true, true, false, true, true, {u"A"}},
      {"nothing in scope", {{u"C", false, 0}}, true, true, false, true, false, {}},
      {"the document fails", {{u"A", false, 1}, {u"D", false, 2}}, false, true, false, false, false, {u"A", u"D"}},
      {"manager keeps the firm ones", {{u"A", false, 1}, {u"B", true, 1}}, false, true, true, true, true, {u"A"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(MakeTransition((u"Case" + std::u16string(1, u'A' + index++)).c_str()));
    for (const Condition& condition : c.conditions) {
      ASSERT_NO_FATAL_FAILURE(AddCondition(condition.name, condition.overridable, condition.scope));
    }
    ASSERT_EQ(S_OK, filter_->put_LogicalOr(c.logicalOr ? VARIANT_TRUE : VARIANT_FALSE));
    ASSERT_EQ(S_OK, transition_->put_EvalFilterConditions(c.evaluate ? VARIANT_TRUE : VARIANT_FALSE));
    matcher_.answer = c.matcherAnswer;
    matcher_.asked.clear();
    EXPECT_EQ(c.available, Available(c.overrideAllowed));
    EXPECT_EQ(c.asked, matcher_.asked);
    if (!c.asked.empty()) { EXPECT_EQ(c.logicalOr, matcher_.lastOr); }
  }
}

TEST_F(TransitionAvailabilityTest, InterlocksDecideLastAndChecksNotMadeNeverPass) {
  // An interlock the vault cannot check yet keeps the transition closed, with the reason.
  ComPtr<IICWorkflowInterlockFilter> interlocks =
      As<IICWorkflowInterlockFilter>(transition_.Get(), IID_IICWorkflowInterlockFilter);
  ComPtr<IICWorkflowInterlockCondition> condition;
  ASSERT_EQ(S_OK, interlocks->NewCondition(BStr(u"Drawings"), 0, VARIANT_TRUE, -1, &condition)) << Text();
  edm::KsUnavailableInterlockSites sites;
  CKSTransitionAvailability availability(creator_->Error(), matcher_, sites);
  bool available = true;
  EXPECT_EQ(KSEDM_E_FUNCTIONNOTSUPPORTED, availability.IsTransitionAvailable(transition_.Get(), false, &available));
  EXPECT_FALSE(available);

  // Conditions the repository cannot check yet keep it closed too.
  ASSERT_NO_FATAL_FAILURE(AddCondition(u"A", false, 1));
  edm::KsUnavailableConditionMatcher unavailable;
  CKSTransitionAvailability unmatched(creator_->Error(), unavailable, sites);
  available = true;
  EXPECT_EQ(KSEDM_E_FUNCTIONNOTSUPPORTED, unmatched.IsTransitionAvailable(transition_.Get(), false, &available));
  EXPECT_FALSE(available);
  EXPECT_EQ(E_INVALIDARG, unmatched.IsTransitionAvailable(static_cast<IKSWorkflowTransition*>(nullptr), false, &available));
}

}  // namespace
