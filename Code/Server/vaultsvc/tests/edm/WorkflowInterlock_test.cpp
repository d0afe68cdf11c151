// Workflow interlocks of a project definition on a real section: the kind, source and scope rules, names unique
// among the project definition's interlocks, the last evaluation kept by the interlock's part (and forgotten
// when it is bound again), and the project interlock's folder query (property filters, logical OR).
#include "workflow/CKSProjectWorkflowInterlock.h"
#include "workflow/CKSPropertyFilter.h"
#include "workflow/CKSWorkflowInterlock.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

using edm::CKSProjectWorkflowInterlock;
using edm::CKSPropertyFilter;
using edm::CKSWorkflowInterlock;

class WorkflowInterlockTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    project_ = NewOwner(u"Bridge");
    creator_ = Bind(project_.Get());
    // The object layer hands interlock objects out as the model's interlocks.
    ASSERT_TRUE(NewProjectInterlockObject());
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSProjectWorkflowInterlock", CLSID_KSProjectWorkflowInterlock,
                                            &CreateWrapper<CKSProjectWorkflowInterlock, IKSFolderSearchQuery>));
  }
  void TearDown() override {
    creator_.Reset();
    project_.Reset();
    WorkflowModelTest::TearDown();
  }
  // A new project interlock below project, made and linked as the project definition does.
  ComPtr<IKSWorkflowInterlock> NewInterlock(const char16_t* name, HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewProjectInterlockObject();
    ComPtr<IKSWorkflowInterlock> made;
    EXPECT_EQ(expected, CKSProjectWorkflowInterlock::CreateNew(creator_->Error(), nullptr, object.Get(),
                                                               project_.Get(), name, &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, project_->AddRelation(nullptr, object.Get(), kKsInterlockOwnerLink, 0)) << Text(); }
    return made;
  }
  // The interlock whose part interlock is, as the object layer hands it out.
  ComPtr<IKSFolderSearchQuery> QueryOf(IKSWorkflowInterlock* interlock) {
    ComPtr<IDispatch> wrapper;
    ComPtr<IInternalKSObject2> object = As<IInternalKSObject2>(PersistentOf(interlock).Get(), IID_IInternalKSObject2);
    EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    return wrapper ? As<IKSFolderSearchQuery>(wrapper.Get(), IID_IKSFolderSearchQuery) : nullptr;
  }
  static std::u16string Name(IKSWorkflowInterlock* interlock) {
    BStr name;
    EXPECT_EQ(S_OK, interlock->get_Name(&name));
    return std::u16string(name.View());
  }
  static std::u16string ThreadError() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    BStr text;
    info->GetDescription(&text);
    return std::u16string(text.View());
  }

  ComPtr<IKSObject> project_;
  ComPtr<EdmTestModel> creator_;
};

TEST_F(WorkflowInterlockTest, EachKindTakesItsOwnSourceAndScope) {
  struct Case {
    bool project;
    LONG source, scope;
    bool valid;
  };
  const Case cases[] = {
      {false, 2, 1, true},  {false, 2, 2, true},  {false, 2, 3, true},  {false, 2, 0, false},
      {false, 1, 1, false}, {false, 0, 0, false}, {false, 2, 4, false}, {true, 0, 0, true},
      {true, 1, 1, true},   {true, 1, 3, true},   {true, 0, 1, false},  {true, 1, 0, false},
      {true, 2, 1, false},  {true, 1, 4, false},  {true, -1, 1, false}, {true, 1, -1, false},
  };
  ComPtr<IKSWorkflowInterlock> interlock = NewInterlock(u"Drawings");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.project) + ": " + std::to_string(c.source) + "/" + std::to_string(c.scope));
    EXPECT_EQ(c.valid, CKSWorkflowInterlock::IsValidSourceAndScope(c.project, c.source, c.scope));
    if (c.project) { EXPECT_EQ(c.valid ? S_OK : E_INVALIDARG, interlock->SetSourceAndScope(c.source, c.scope)); }
  }
  LONG source = -1, scope = -1;
  ASSERT_EQ(S_OK, interlock->get_SourceObjects(&source));
  ASSERT_EQ(S_OK, interlock->get_LogicalScope(&scope));
  EXPECT_EQ(1, source);  // the last accepted pair
  EXPECT_EQ(3, scope);
}

TEST_F(WorkflowInterlockTest, ANewProjectInterlockStartsFromNothingAndSaysItsKind) {
  ComPtr<IKSWorkflowInterlock> interlock = NewInterlock(u"Drawings");
  LONG value = -1;
  ASSERT_EQ(S_OK, interlock->get_SourceObjects(&value));
  EXPECT_EQ(0, value);
  ASSERT_EQ(S_OK, interlock->get_LogicalScope(&value));
  EXPECT_EQ(0, value);
  ASSERT_EQ(S_OK, interlock->get_IsDocumentInterlock(&value));
  EXPECT_EQ(0, value);
  VariantValue flag =
      Attribute(PersistentOf(interlock.Get()).Get(), u"KSWorkflowInterlockPropertySet._ISPROJECTINTERLOCK");
  ASSERT_EQ(VT_BOOL, flag.Type());
  EXPECT_EQ(VARIANT_TRUE, flag.Get().boolVal);
  ASSERT_EQ(S_OK, interlock->put_Description(BStr(u"Drawings released")));
  BStr description;
  ASSERT_EQ(S_OK, interlock->get_Description(&description));
  EXPECT_EQ(u"Drawings released", std::u16string(description.View()));
}

TEST_F(WorkflowInterlockTest, NamesAreUniqueAmongTheInterlocksOfTheProjectDefinition) {
  ComPtr<IKSWorkflowInterlock> first = NewInterlock(nullptr);
  ComPtr<IKSWorkflowInterlock> second = NewInterlock(nullptr);
  EXPECT_NE(Name(first.Get()), Name(second.Get()));
  ComPtr<IKSWorkflowInterlock> named = NewInterlock(u"Drawings");
  NewInterlock(u"Drawings", KSEDM_E_WFINTERLOCKALREADYEXISTS);

  EXPECT_EQ(S_OK, named->put_Name(BStr(u"Drawings")));
  EXPECT_EQ(KSEDM_E_WFINTERLOCKALREADYEXISTS, first->put_Name(BStr(u"Drawings")));
  EXPECT_EQ(u"Workflow interlock 'Drawings' already exists.", ThreadError());
  EXPECT_EQ(S_OK, first->put_Name(BStr(u"Models"))) << Text();
  EXPECT_EQ(u"Models", Name(first.Get()));
  EXPECT_EQ(E_INVALIDARG, first->put_Name(BStr(u"")));
  EXPECT_EQ(E_INVALIDARG, first->put_Name(nullptr));

  EXPECT_EQ(KSEDM_E_WFINTERLOCKALREADYEXISTS, second->put_DisplayName(BStr(u"Drawings")));
  EXPECT_EQ(E_INVALIDARG, second->put_DisplayName(BStr(u"")));
  EXPECT_EQ(E_POINTER, second->put_DisplayName(nullptr));
}

TEST_F(WorkflowInterlockTest, ThePartKeepsTheLastEvaluationUntilTheInterlockIsBoundAgain) {
  ComPtr<IKSWorkflowInterlock> interlock = NewInterlock(u"Drawings");
  ComPtr<IKSWFInterlockEvaluationResult> result =
      As<IKSWFInterlockEvaluationResult>(interlock.Get(), IID_IKSWFInterlockEvaluationResult);
  LONG code = -1;
  ComPtr<IUnknown> objects;
  ASSERT_EQ(S_OK, result->GetResult(&code, &objects));
  EXPECT_EQ(0, code);
  EXPECT_FALSE(objects);

  ComPtr<IKSObjectQuery> query;
  ASSERT_EQ(S_OK, project_->GetParentsQuery(&query)) << Text();
  ASSERT_EQ(S_OK, result->SetResult(KSEDM_E_WFINTERLOCKNOOBJECTS, query.Get()));
  ASSERT_EQ(S_OK, result->GetResult(&code, &objects));
  EXPECT_EQ(KSEDM_E_WFINTERLOCKNOOBJECTS, code);
  EXPECT_EQ(As<IUnknown>(query.Get(), IID_IUnknown).Get(), As<IUnknown>(objects.Get(), IID_IUnknown).Get());
  EXPECT_EQ(E_POINTER, result->GetResult(nullptr, &objects));
  EXPECT_EQ(E_NOINTERFACE, result->SetResult(0, project_.Get()));  // no object query

  // The interlock, bound again, has a new part that knows of no evaluation.
  ComPtr<IKSFolderSearchQuery> query2 = QueryOf(interlock.Get());
  ASSERT_TRUE(query2);
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(query2.Get(), IID_IPersistKSObject);
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ASSERT_EQ(S_OK, persist->InitializeObject(nullptr, bound.Get()));
  ComPtr<IKSWFInterlockEvaluationResult> fresh =
      As<IKSWFInterlockEvaluationResult>(query2.Get(), IID_IKSWFInterlockEvaluationResult);
  ASSERT_EQ(S_OK, fresh->GetResult(&code, &objects));
  EXPECT_EQ(0, code);
  EXPECT_FALSE(objects);
}

TEST_F(WorkflowInterlockTest, AnUnboundInterlockHasNoPartButItsClass) {
  ComPtr<IKSFolderSearchQuery> unbound;
  ASSERT_EQ(S_OK, CKSProjectWorkflowInterlock::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IKSWorkflowInterlock> part;
  EXPECT_EQ(E_NOINTERFACE, unbound->QueryInterface(IID_IKSWorkflowInterlock, reinterpret_cast<void**>(&part)));
  VARIANT_BOOL value;
  EXPECT_EQ(KSEDM_E_WFINTERLOCKNOTINITIALIZED, unbound->get_LogicalOr(&value));
  BStr classId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{7A983517-2D78-4F35-A90D-CEA2FC1E89FB}", std::u16string(classId.View()));
}

TEST_F(WorkflowInterlockTest, TheFolderQueryHoldsItsOwnPropertyFilters) {
  ComPtr<IKSWorkflowInterlock> interlock = NewInterlock(u"Drawings");
  ComPtr<IKSFolderSearchQuery> query = QueryOf(interlock.Get());
  ASSERT_TRUE(query);
  ASSERT_TRUE(NewFilterObject());
  ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSPropertyFilter", CLSID_KSPropertyFilter,
                                          &CreateWrapper<CKSPropertyFilter, IKSPropertyFilter>));
  ComPtr<IKSPropertyFilter> filter;
  ASSERT_EQ(S_OK, query->NewPropertyFilter(BStr(u"Released"), &filter)) << Text();
  ComPtr<IKSTableViewCollection> filters;
  ASSERT_EQ(S_OK, query->get_PropertyFilters(&filters)) << Text();
  LONG count = 0;
  ASSERT_EQ(S_OK, filters->get_Count(&count));
  EXPECT_EQ(1, count);
  BStr id;
  ASSERT_EQ(S_OK, filter->get_ID(&id));
  ComPtr<IKSPropertyFilter> found;
  ASSERT_EQ(S_OK, query->GetPropertyFilter(id, &found)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, found->get_Name(&name));
  EXPECT_EQ(u"Released", std::u16string(name.View()));
  // Another interlock's filter is not this one's.
  ComPtr<IKSFolderSearchQuery> other = QueryOf(NewInterlock(u"Models").Get());
  ASSERT_TRUE(other);
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, other->GetPropertyFilter(id, &found));

  VARIANT_BOOL logicalOr = VARIANT_TRUE;
  ASSERT_EQ(S_OK, query->get_LogicalOr(&logicalOr));
  EXPECT_EQ(VARIANT_FALSE, logicalOr);
  ASSERT_EQ(S_OK, query->put_LogicalOr(VARIANT_TRUE));
  ASSERT_EQ(S_OK, query->get_LogicalOr(&logicalOr));
  EXPECT_EQ(VARIANT_TRUE, logicalOr);
  EXPECT_EQ(E_INVALIDARG, query->get_LogicalOr(nullptr));
}

}  // namespace
