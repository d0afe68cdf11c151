// Property filters and the workflow conditions made of them, on a real section: the operator codes a filter
// takes, the value kept as text and typed by the tested property (as text while there is none), names unique
// among the owner's filters, and what a condition adds (scope, override flag, explanation, its own errors).
#include "workflow/CKSPropertyFilter.h"
#include "workflow/CKSWorkflowCondition.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

namespace {

using edm::CKSPropertyFilter;
using edm::CKSWorkflowCondition;

VariantValue Long(LONG number) {
  VariantValue value;
  value.Ptr()->vt = VT_I4;
  value.Ptr()->lVal = number;
  return value;
}
VariantValue TextValue(const char16_t* text) {
  VariantValue value;
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocString(text);
  return value;
}

class WorkflowConditionTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    transition_ = NewOwner(u"Submit");
    creator_ = Bind(transition_.Get());
  }
  void TearDown() override {
    creator_.Reset();
    transition_.Reset();
    WorkflowModelTest::TearDown();
  }
  // A new condition below transition, made and linked as the transition does.
  ComPtr<IKSWorkflowCondition> NewCondition(IKSObject* transition, const char16_t* name, HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewConditionObject();
    ComPtr<IKSWorkflowCondition> made;
    EXPECT_EQ(expected, CKSWorkflowCondition::CreateNew(creator_->Error(), nullptr, object.Get(), transition, name,
                                                        &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, transition->AddRelation(nullptr, object.Get(), kKsConditionOwnerLink, 0)) << Text(); }
    return made;
  }
  ComPtr<IKSPropertyFilter> NewFilter(IKSObject* owner, const char16_t* name) {
    ComPtr<IKSObject> object = NewFilterObject();
    ComPtr<IKSPropertyFilter> made;
    EXPECT_EQ(S_OK, CKSPropertyFilter::CreateNew(creator_->Error(), nullptr, object.Get(), owner, name, &made))
        << Text();
    if (made) { EXPECT_EQ(S_OK, owner->AddRelation(nullptr, object.Get(), kKsPropertyFilterOwnerLink, 0)) << Text(); }
    return made;
  }
  static std::u16string DisplayNameOf(IKSPropertyFilter* filter) {
    BStr name;
    EXPECT_EQ(S_OK, filter->get_DisplayName(&name));
    return std::u16string(name.View());
  }

  ComPtr<IKSObject> transition_;
  ComPtr<EdmTestModel> creator_;
};

TEST_F(WorkflowConditionTest, OnlyTheQueryOperatorCodesAreStored) {
  ComPtr<IKSPropertyFilter> filter = NewFilter(transition_.Get(), u"ByCount");
  ComPtr<IKSWorkflowCondition> condition = NewCondition(transition_.Get(), u"CountSet");
  for (IKSPropertyFilter* target : {filter.Get(), static_cast<IKSPropertyFilter*>(condition.Get())}) {
    LONG code = -1;
    ASSERT_EQ(S_OK, target->get_Operator(&code));
    EXPECT_EQ(0, code);  // never set
    struct Case {
      LONG code;
      HRESULT expected;
    };
    const Case cases[] = {{1, S_OK},           {15, S_OK},          {18, S_OK},          {23, S_OK},
                          {7, S_OK},           {0, E_INVALIDARG},   {16, E_INVALIDARG},  {17, E_INVALIDARG},
                          {24, E_INVALIDARG},  {-1, E_INVALIDARG}};
    LONG last = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      EXPECT_EQ(c.expected, target->put_Operator(c.code));
      if (c.expected == S_OK) last = c.code;
      ASSERT_EQ(S_OK, target->get_Operator(&code));
      EXPECT_EQ(last, code);  // a refused code leaves the stored one
    }
    EXPECT_EQ(E_INVALIDARG, target->get_Operator(nullptr));
  }
}

TEST_F(WorkflowConditionTest, TheValueIsTypedByTheTestedPropertyAndIsTextWithoutOne) {
  ComPtr<IKSPropertyFilter> filter = NewFilter(transition_.Get(), u"ByCount");
  VariantValue read;
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr()));
  EXPECT_EQ(VT_NULL, read.Type());  // never set

  ASSERT_EQ(S_OK, filter->put_Value(Long(42).Get())) << Text();
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr())) << Text();
  ASSERT_EQ(VT_BSTR, read.Type());  // no property yet: the text
  EXPECT_EQ(u"42", std::u16string(read.Get().bstrVal));

  ASSERT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Count"))) << Text();
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr())) << Text();
  ASSERT_EQ(VT_I4, read.Type());
  EXPECT_EQ(42, read.Get().lVal);

  ASSERT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Due"))) << Text();
  ASSERT_EQ(S_OK, filter->put_Value(TextValue(u"%CURRENTDATE%").Get()));
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr())) << Text();
  ASSERT_EQ(VT_BSTR, read.Type());
  EXPECT_EQ(u"%CURRENTDATE%", std::u16string(read.Get().bstrVal));

  ASSERT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Count"))) << Text();
  ASSERT_EQ(S_OK, filter->put_Value(TextValue(u"x").Get()));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, filter->get_Value(read.Ptr()));

  VariantValue null;
  null.Ptr()->vt = VT_NULL;
  ASSERT_EQ(S_OK, filter->put_Value(null.Get()));
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr()));
  EXPECT_EQ(VT_NULL, read.Type());
}

TEST_F(WorkflowConditionTest, TheTestedPropertyIsLinkedReplacedOrRemoved) {
  ComPtr<IKSWorkflowCondition> condition = NewCondition(transition_.Get(), u"CountSet");
  ComPtr<DKSPropertyDef2> def;
  // A condition reports a missing property with its own error; its value is then the text.
  EXPECT_EQ(KSEDM_E_NOWORKFLOWCONDITIONPROPERTY, condition->get_PropertyDef(&def));
  ASSERT_EQ(S_OK, condition->put_Value(Long(3).Get()));
  VariantValue read;
  ASSERT_EQ(S_OK, condition->get_Value(read.Ptr()));
  EXPECT_EQ(VT_BSTR, read.Type());

  ASSERT_EQ(S_OK, condition->putref_PropertyDef(Def(u"Count"))) << Text();
  // An object-link property has no value to compare with: refused, the old link stays.
  EXPECT_EQ(DISP_E_BADVARTYPE, condition->putref_PropertyDef(Def(u"Linked")));
  ASSERT_EQ(S_OK, condition->get_PropertyDef(&def)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, def->get_InternalName(&name));
  EXPECT_EQ(u"Count", std::u16string(name.View()));
  ASSERT_EQ(S_OK, condition->putref_PropertyDef(Def(u"Title"))) << Text();
  LONG links = 0;
  ASSERT_EQ(S_OK, PersistentOf(condition.Get())->GetChildCount(kKsFilterPropertyDefLink, &links));
  EXPECT_EQ(1, links);
  ASSERT_EQ(S_OK, condition->putref_PropertyDef(nullptr)) << Text();
  EXPECT_EQ(KSEDM_E_NOWORKFLOWCONDITIONPROPERTY, condition->get_PropertyDef(&def));
  EXPECT_EQ(E_INVALIDARG, condition->get_PropertyDef(nullptr));
  EXPECT_EQ(E_INVALIDARG, condition->get_Value(nullptr));

  // The plain filter has the filter's error.
  ComPtr<IKSPropertyFilter> filter = NewFilter(transition_.Get(), u"ByCount");
  EXPECT_EQ(KSEDM_E_NOFILTERPROPERTY, filter->get_PropertyDef(&def));
}

TEST_F(WorkflowConditionTest, NamesAreUniqueAmongTheConditionsOfOneTransition) {
  ComPtr<IKSWorkflowCondition> first = NewCondition(transition_.Get(), u"CountSet");
  ComPtr<IKSWorkflowCondition> second = NewCondition(transition_.Get(), nullptr);
  EXPECT_EQ(0u, DisplayNameOf(second.Get()).rfind(u"New Workflow Condition", 0));
  NewCondition(transition_.Get(), u"CountSet", KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS);

  EXPECT_EQ(S_FALSE, first->put_DisplayName(BStr(u"CountSet")));
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS, second->put_DisplayName(BStr(u"CountSet")));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BStr description;
  ASSERT_EQ(S_OK, info->GetDescription(&description));
  EXPECT_EQ(u"Workflow condition 'CountSet' already exists.", std::u16string(description.View()));
  EXPECT_EQ(S_OK, second->put_DisplayName(BStr(u"TitleSet"))) << Text();
  EXPECT_EQ(u"TitleSet", DisplayNameOf(second.Get()));
  // The same name under another transition is another condition's business.
  ComPtr<IKSObject> other = NewOwner(u"Approve");
  ComPtr<IKSWorkflowCondition> elsewhere = NewCondition(other.Get(), u"Elsewhere");
  EXPECT_EQ(S_OK, elsewhere->put_DisplayName(BStr(u"CountSet"))) << Text();

  ComPtr<IKSPropertyFilter> a = NewFilter(transition_.Get(), u"A");
  ComPtr<IKSPropertyFilter> b = NewFilter(transition_.Get(), u"B");
  EXPECT_EQ(KSEDM_E_PROPERTYFILTERALREADYEXISTS, b->put_DisplayName(BStr(u"A")));
}

TEST_F(WorkflowConditionTest, AConditionAddsScopeOverrideAndExplanation) {
  ComPtr<IKSWorkflowCondition> condition = NewCondition(transition_.Get(), u"CountSet");
  LONG scope = -1;
  VARIANT_BOOL overridable = VARIANT_TRUE;
  BStr explanation;
  ASSERT_EQ(S_OK, condition->get_Scope(&scope));
  EXPECT_EQ(0, scope);
  ASSERT_EQ(S_OK, condition->get_CanBeOverridden(&overridable));
  EXPECT_EQ(VARIANT_FALSE, overridable);
  ASSERT_EQ(S_OK, condition->get_Explanation(&explanation));
  EXPECT_EQ(u"", std::u16string(explanation.View()));

  ASSERT_EQ(S_OK, condition->put_Scope(7));
  ASSERT_EQ(S_OK, condition->put_CanBeOverridden(VARIANT_TRUE));
  ASSERT_EQ(S_OK, condition->put_Explanation(BStr(u"Counted first")));
  ASSERT_EQ(S_OK, condition->get_Scope(&scope));
  EXPECT_EQ(7, scope);
  ASSERT_EQ(S_OK, condition->get_CanBeOverridden(&overridable));
  EXPECT_EQ(VARIANT_TRUE, overridable);
  ASSERT_EQ(S_OK, condition->get_Explanation(&explanation));
  EXPECT_EQ(u"Counted first", std::u16string(explanation.View()));

  // The filter face of a condition is the condition's.
  ComPtr<IKSPropertyFilter> filter = As<IKSPropertyFilter>(condition.Get(), IID_IKSPropertyFilter);
  EXPECT_EQ(static_cast<IKSPropertyFilter*>(condition.Get()), filter.Get());
  BStr classId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(condition.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{D25318A4-D039-4DCD-9C0E-CD7FEA9DFF2B}", std::u16string(classId.View()));
}

TEST_F(WorkflowConditionTest, AnUnboundConditionSaysSoWithItsOwnError) {
  ComPtr<IKSWorkflowCondition> condition;
  ASSERT_EQ(S_OK, CKSWorkflowCondition::CreateInstanceDirect(nullptr, &condition));
  LONG number = 0;
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, condition->get_Operator(&number));
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, condition->put_Operator(1));
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, condition->get_Scope(&number));
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, condition->put_Explanation(BStr(u"x")));
  EXPECT_EQ(KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, condition->put_DisplayName(BStr(u"x")));
  ComPtr<IKSPropertyFilter> filter;
  ASSERT_EQ(S_OK, CKSPropertyFilter::CreateInstanceDirect(nullptr, &filter));
  EXPECT_EQ(KSEDM_E_PROPERTYFILTERNOTINITIALIZED, filter->get_Operator(&number));
}

}  // namespace
