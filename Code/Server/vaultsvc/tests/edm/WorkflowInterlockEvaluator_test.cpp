// The interlock evaluator on a real section with real interlocks, interlock filters and conditions, and sites
// that stand for the folders, projects and repository queries around the checked object: the logical scopes'
// outcomes and what they record, the default result of a missing project or interlock (and of nothing to look
// at), AND and OR stopping once decided, and failures that never count as passes.
#include "workflow/CICWorkflowInterlockCondition.h"
#include "workflow/CICWorkflowInterlockFilter.h"
#include "workflow/CKSProjectWorkflowInterlock.h"
#include "workflow/CKSWorkflowInterlockEvaluator.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsUnavailableInterlockSites.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <objsrv/KsomObjectQuery.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using edm::CKSWorkflowInterlockEvaluator;

// The sites of a checked object: interlocks by name at one project, and per interlock how many objects its query
// keeps.
class FakeSites final : public edm::KsInterlockSites {
 public:
  HRESULT ResolveScope(LONG location, ComPtr<IUnknown>& scope) override {
    if (location == 2) return KSEDM_E_FOLDERNOTINPROJECT;  // no topmost project
    scope = project;
    return S_OK;
  }
  HRESULT FindInterlock(IUnknown*, const OLECHAR* name, ComPtr<IKSWorkflowInterlock>& interlock) override {
    looked.emplace_back(name);
    if (lookupFailure != S_OK) return lookupFailure;
    auto found = interlocks.find(name);
    if (found == interlocks.end()) return S_FALSE;
    interlock = found->second;
    return S_OK;
  }
  HRESULT SourceObjects(IUnknown*, LONG, ComPtr<IUnknown>& objects, LONG& count) override {
    objects = query;
    count = sourceCount;
    return S_OK;
  }
  HRESULT RestrictToTypes(IKSWorkflowInterlock*, bool, ComPtr<IUnknown>&, LONG& count) override {
    count = typedCount;
    return S_OK;
  }
  HRESULT ApplyQuery(IKSWorkflowInterlock* interlock, bool, IUnknown*, ComPtr<IUnknown>& after,
                     LONG& count) override {
    after = query;
    count = kept.count(interlock) ? kept[interlock] : afterCount;
    return S_OK;
  }
  HRESULT Subtract(IUnknown*, IUnknown*, ComPtr<IUnknown>& rest) override {
    rest = query;
    return S_OK;
  }

  ComPtr<IUnknown> project, query;
  std::map<std::u16string, ComPtr<IKSWorkflowInterlock>> interlocks;
  std::map<IKSWorkflowInterlock*, LONG> kept;
  std::vector<std::u16string> looked;
  HRESULT lookupFailure = S_OK;
  LONG sourceCount = 3, typedCount = 3, afterCount = 3;
};

// A transition as far as its interlock filter sees it.
class FilterOwner final : public EdmTestModel {
 public:
  FilterOwner() { filter_ = new edm::CICWorkflowInterlockFilter(static_cast<IDispatch*>(this), nullptr, 3731); }
  HRESULT Bind(IUnknown* section, IUnknown* object) {
    HRESULT hr = InitPersist(section, object);
    return FAILED(hr) ? hr : filter_->InitPersist(section, object);
  }
  IICWorkflowInterlockFilter* Filter() const { return filter_; }

 protected:
  ~FilterOwner() override { filter_->Destroy(); }

 private:
  edm::CICWorkflowInterlockFilter* filter_;
};

class WorkflowInterlockEvaluatorTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    project_ = NewOwner(u"Bridge");
    creator_ = Bind(project_.Get());
    ComPtr<IKSObjectQuery> query;
    ASSERT_EQ(S_OK, project_->GetParentsQuery(&query)) << Text();
    sites_.project = project_;
    sites_.query = As<IUnknown>(query.Get(), IID_IUnknown);
  }
  void TearDown() override {
    sites_ = FakeSites();
    creator_.Reset();
    project_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSWorkflowInterlock> NewInterlock(const char16_t* name, LONG source, LONG scope) {
    ComPtr<IKSObject> object = NewProjectInterlockObject();
    ComPtr<IKSWorkflowInterlock> made;
    EXPECT_EQ(S_OK, edm::CKSProjectWorkflowInterlock::CreateNew(creator_->Error(), nullptr, object.Get(),
                                                                 project_.Get(), name, &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, made->SetSourceAndScope(source, scope)); }
    return made;
  }
  static LONG Recorded(IKSWorkflowInterlock* interlock) {
    ComPtr<IKSWFInterlockEvaluationResult> result =
        As<IKSWFInterlockEvaluationResult>(interlock, IID_IKSWFInterlockEvaluationResult);
    LONG code = -1;
    ComPtr<IUnknown> objects;
    EXPECT_EQ(S_OK, result->GetResult(&code, &objects));
    return code;
  }

  ComPtr<IKSObject> project_;
  ComPtr<EdmTestModel> creator_;
  FakeSites sites_;
};

constexpr LONG kUntouched = 0x1234;  // a recorded code that an evaluation that records nothing leaves

TEST_F(WorkflowInterlockEvaluatorTest, TheLogicalScopeDecidesAndTheOutcomeIsRecorded) {
  struct Case {
    LONG source, scope;
    LONG sourceCount, typedCount, afterCount;
    bool defaultResult;
    bool passed;
    LONG reason;
    LONG recorded;
  };
  const Case cases[] = {
      {0, 0, 3, 3, 1, false, true, 0, S_OK},
      {0, 0, 3, 3, 0, false, false, 0, KSEDM_E_WFINTERLOCKNOOBJECTS},
      {1, 2, 3, 3, 1, false, true, 0, S_OK},
      {1, 1, 3, 3, 3, false, true, 0, S_OK},
      {1, 1, 3, 3, 2, true, false, 0, KSEDM_E_WFINTERLOCKSOMEOBJECTSLOST},
      {1, 3, 3, 3, 0, false, true, 0, S_OK},
      {1, 3, 3, 3, 2, true, false, 0, KSEDM_E_WFINTERLOCKSOMEOBJECTSEXIST},
      // Nothing to look at: the default result, recorded only when it fails.
      {1, 1, 0, 0, 0, true, true, 3, kUntouched},
      {1, 1, 0, 0, 0, false, false, 3, KSEDM_E_WFINTERLOCKNOOBJECTS},
      {1, 1, 3, 0, 0, false, false, 4, KSEDM_E_WFINTERLOCKNOOBJECTS},
      {1, 1, 3, 0, 0, true, true, 4, kUntouched},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    ComPtr<IKSWorkflowInterlock> interlock =
        NewInterlock((u"Interlock" + std::u16string(1, u'A' + index++)).c_str(), c.source, c.scope);
    ASSERT_TRUE(interlock);
    ASSERT_EQ(S_OK, As<IKSWFInterlockEvaluationResult>(interlock.Get(), IID_IKSWFInterlockEvaluationResult)
                        ->SetResult(kUntouched, nullptr));
    sites_.sourceCount = c.sourceCount;
    sites_.typedCount = c.typedCount;
    sites_.afterCount = c.afterCount;
    CKSWorkflowInterlockEvaluator evaluator(creator_->Error(), sites_, nullptr);
    bool passed = !c.passed;
    LONG reason = -1;
    ASSERT_EQ(S_OK, evaluator.EvaluateInterlock(project_.Get(), interlock.Get(), c.defaultResult, &passed, &reason))
        << Text();
    EXPECT_EQ(c.passed, passed);
    EXPECT_EQ(c.reason, reason);
    EXPECT_EQ(c.recorded, Recorded(interlock.Get()));
  }
}

TEST_F(WorkflowInterlockEvaluatorTest, AnUnknownScopeNeverPassesAndUnknownSourcesAreNotEvaluated) {
  ComPtr<IKSWorkflowInterlock> interlock = NewInterlock(u"Odd", 1, 1);
  IKSObject* object = PersistentOf(interlock.Get()).Get();
  ASSERT_EQ(S_OK, SetAttribute(object, u"KSWorkflowInterlockPropertySet._LOGICALSCOPE", VariantValue(LONG(7)).Get()));
  CKSWorkflowInterlockEvaluator evaluator(creator_->Error(), sites_, nullptr);
  bool passed = true;
  LONG reason = -1;
  ASSERT_EQ(S_OK, evaluator.EvaluateInterlock(project_.Get(), interlock.Get(), true, &passed, &reason));
  EXPECT_FALSE(passed);
  EXPECT_EQ(0, Recorded(interlock.Get()));
  ASSERT_EQ(S_OK, SetAttribute(object, u"KSWorkflowInterlockPropertySet._SOURCEOBJECTS", VariantValue(LONG(5)).Get()));
  EXPECT_EQ(E_UNEXPECTED, evaluator.EvaluateInterlock(project_.Get(), interlock.Get(), true, &passed, &reason));
  EXPECT_FALSE(passed);
}

TEST_F(WorkflowInterlockEvaluatorTest, AMissingProjectOrInterlockGivesTheDefaultButAFailedLookUpFails) {
  CKSWorkflowInterlockEvaluator evaluator(creator_->Error(), sites_, nullptr);
  bool passed = false;
  LONG reason = -1;
  ASSERT_EQ(S_OK, evaluator.EvaluateForFolder(u"Drawings", 2, true, &passed, &reason));
  EXPECT_TRUE(passed);
  EXPECT_EQ(CKSWorkflowInterlockEvaluator::kNoProject, reason);
  ASSERT_EQ(S_OK, evaluator.EvaluateForFolder(u"Undefined", 0, true, &passed, &reason));
  EXPECT_TRUE(passed);
  EXPECT_EQ(CKSWorkflowInterlockEvaluator::kNoInterlock, reason);
  // A look-up that fails (rather than finding nothing) is no missing interlock.
  sites_.lookupFailure = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, evaluator.EvaluateForFolder(u"Undefined", 0, true, &passed, &reason));
  EXPECT_FALSE(passed);
  EXPECT_EQ(E_INVALIDARG, evaluator.EvaluateForFolder(nullptr, 0, true, &passed, &reason));

  // Sites that cannot be reached yet never let a check pass.
  edm::KsUnavailableInterlockSites unavailable;
  CKSWorkflowInterlockEvaluator blind(creator_->Error(), unavailable, nullptr);
  EXPECT_EQ(KSEDM_E_FUNCTIONNOTSUPPORTED, blind.EvaluateForFolder(u"Drawings", 0, true, &passed, &reason));
  EXPECT_FALSE(passed);
}

TEST_F(WorkflowInterlockEvaluatorTest, ConditionsCombineWithAndOrOrAndStopOnceDecided) {
  ASSERT_TRUE(
      NewObject(WorkflowClass(u"ICWorkflowInterlockCondition", u"ICWorkflowInterlockConditionPropertySet",
                              {{u"_ILOCKNAME", kText}, {u"_ILOCKLOCATION", kLong}, {u"_ILOCKDEFRESULT", kBool}}),
                nullptr));
  ASSERT_NO_FATAL_FAILURE(
      RegisterWrapper(u"ICWorkflowInterlockCondition", CLSID_ICWorkflowInterlockCondition,
                      &CreateWrapper<edm::CICWorkflowInterlockCondition, IICWorkflowInterlockCondition>));
  ComPtr<IKSObject> transitionObject = NewObject(
      WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet", {{u"_ILOCKLOGICALOR", kBool}}),
      u"Submit");
  ComPtr<FilterOwner> transition;
  transition.Attach(new FilterOwner());
  ASSERT_EQ(S_OK, transition->Bind(section_.Get(), transitionObject.Get())) << Text();
  IICWorkflowInterlockFilter* filter = transition->Filter();

  ComPtr<IKSWorkflowInterlock> open = NewInterlock(u"Open", 1, 2);
  ComPtr<IKSWorkflowInterlock> closed = NewInterlock(u"Closed", 1, 2);
  sites_.interlocks[u"Open"] = open;
  sites_.interlocks[u"Closed"] = closed;
  sites_.kept[open.Get()] = 1;
  sites_.kept[closed.Get()] = 0;

  // No conditions: passes.
  CKSWorkflowInterlockEvaluator evaluator(creator_->Error(), sites_, filter);
  bool passed = false;
  ASSERT_EQ(S_OK, evaluator.Evaluate(&passed)) << Text();
  EXPECT_TRUE(passed);

  for (const char16_t* name : {u"Closed", u"Open", u"Undefined"}) {
    ComPtr<IICWorkflowInterlockCondition> condition;
    ASSERT_EQ(S_OK, filter->NewCondition(BStr(name), 0, VARIANT_FALSE, -1, &condition)) << Text();
  }
  struct Case {
    VARIANT_BOOL logicalOr;
    bool passed;
    std::vector<std::u16string> looked;
  };
  const Case cases[] = {
      {VARIANT_FALSE, false, {u"Closed"}},          // AND stops at the first failure
      {VARIANT_TRUE, true, {u"Closed", u"Open"}},   // OR stops at the first pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logicalOr);
    ASSERT_EQ(S_OK, filter->put_LogicalOr(c.logicalOr));
    sites_.looked.clear();
    ASSERT_EQ(S_OK, evaluator.Evaluate(&passed)) << Text();
    EXPECT_EQ(c.passed, passed);
    EXPECT_EQ(c.looked, sites_.looked);
  }
  CKSWorkflowInterlockEvaluator withoutFilter(creator_->Error(), sites_, nullptr);
  EXPECT_EQ(E_UNEXPECTED, withoutFilter.Evaluate(&passed));
}

}  // namespace
