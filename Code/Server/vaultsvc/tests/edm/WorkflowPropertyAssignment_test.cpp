// Property assignments of workflow states and transitions on a real section: the value kept as text and typed by
// the assigned definition, placeholders handed out as text, one assignment per property under one owner, names
// given or generated under the owner, and the failures of an assignment that is unbound or has no property.
#include "workflow/CICPropertyAssignment.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

namespace {

using edm::CICPropertyAssignment;

VariantValue TextValue(const char16_t* text) {
  VariantValue value;
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocString(text);
  return value;
}
VariantValue Long(LONG number) {
  VariantValue value;
  value.Ptr()->vt = VT_I4;
  value.Ptr()->lVal = number;
  return value;
}
VariantValue Double(double number) {
  VariantValue value;
  value.Ptr()->vt = VT_R8;
  value.Ptr()->dblVal = number;
  return value;
}
VariantValue Bool(bool on) {
  VariantValue value;
  value.Ptr()->vt = VT_BOOL;
  value.Ptr()->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}
VariantValue Date(DATE date) {
  VariantValue value;
  value.Ptr()->vt = VT_DATE;
  value.Ptr()->date = date;
  return value;
}
VariantValue Null() {
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  return value;
}

class WorkflowPropertyAssignment : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    owner_ = NewOwner(u"Review");
    ASSERT_TRUE(owner_);
    creator_ = Bind(owner_.Get());  // the owner's model object, which makes and checks its parts
  }
  void TearDown() override {
    owner_.Reset();
    creator_.Reset();
    WorkflowModelTest::TearDown();
  }
  // A new assignment of def to value below owner, made and linked as the owner's list does.
  HRESULT Assign(IKSObject* owner, IDispatch* def, const VARIANT& value, const char16_t* name,
                 ComPtr<IICPropertyAssignment>& made) {
    ComPtr<IKSObject> object = NewAssignmentObject();
    if (!object) return E_FAIL;
    HRESULT hr = CICPropertyAssignment::CreateNew(creator_->Error(), nullptr, object.Get(), owner, def, &value, name,
                                                  made.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return owner->AddRelation(nullptr, object.Get(), kKsAssignmentOwnerLink, 0);
  }
  static std::u16string Str(BSTR text) { return std::u16string(text ? text : u""); }
  static std::u16string NameOf(IICPropertyAssignment* assignment) {
    BStr name;
    EXPECT_EQ(S_OK, assignment->get_DisplayName(&name));
    return std::u16string(name.View());
  }
  static std::u16string DefNameOf(IICPropertyAssignment* assignment) {
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(S_OK, assignment->get_PropertyDef(&def)) << Text();
    BStr name;
    if (def) { EXPECT_EQ(S_OK, def->get_InternalName(&name)); }
    return std::u16string(name.View());
  }
  VariantValue Stored(IICPropertyAssignment* assignment) {
    return Attribute(PersistentOf(assignment).Get(), u"ICPropertyAssignmentPropertySet._VALUE");
  }

  ComPtr<IKSObject> owner_;
  ComPtr<EdmTestModel> creator_;
};

TEST_F(WorkflowPropertyAssignment, TheValueIsKeptAsTextAndTypedByTheAssignedDefinition) {
  struct Case {
    const char16_t* property;
    VariantValue written;
    const char16_t* stored;  // null: stored as null
    VARTYPE read;
  };
  const Case cases[] = {
      {u"Count", Long(42), u"42", VT_I4},
      {u"Count", TextValue(u"17"), u"17", VT_I4},
      {u"Title", TextValue(u"Draft"), u"Draft", VT_BSTR},
      {u"Notes", Long(5), u"5", VT_BSTR},
      {u"Weight", Double(2.5), u"2.5", VT_R8},
      {u"Ratio", TextValue(u"0.5"), u"0.5", VT_R4},
      {u"Grade", Long(200), u"200", VT_UI1},
      {u"Rank", Long(-3), u"-3", VT_I2},
      {u"Done", Bool(true), nullptr, VT_BOOL},
      {u"Due", Date(45000.5), nullptr, VT_DATE},
      {u"Cost", TextValue(u"12.25"), u"12.25", VT_CY},
      // A placeholder is handed out as written, whatever the property's type; the workflow expands it.
      {u"Due", TextValue(u"%CURRENTDATE%"), u"%CURRENTDATE%", VT_BSTR},
      {u"Count", TextValue(u"%CURRENTUSER%"), u"%CURRENTUSER%", VT_BSTR},
      // Null reads as null whatever the type.
      {u"Count", Null(), nullptr, VT_NULL},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.property) + " #" + std::to_string(index));
    ComPtr<IKSObject> owner = NewOwner((u"Owner" + std::u16string(1, u'A' + index++)).c_str());
    ComPtr<IICPropertyAssignment> assignment;
    ASSERT_EQ(S_OK, Assign(owner.Get(), Def(c.property), c.written.Get(), nullptr, assignment)) << Text();
    VariantValue stored = Stored(assignment.Get());
    if (c.read == VT_NULL) {
      EXPECT_EQ(VT_NULL, stored.Type());
    } else {
      ASSERT_EQ(VT_BSTR, stored.Type());
      if (c.stored) { EXPECT_EQ(c.stored, Str(stored.Get().bstrVal)); }
    }
    VariantValue read;
    ASSERT_EQ(S_OK, assignment->get_Value(read.Ptr())) << Text();
    ASSERT_EQ(c.read, read.Type());
    // What is read back equals what was written, in the property's type.
    if (c.read != VT_NULL) {
      VariantValue expected;
      ASSERT_EQ(S_OK, VariantChangeType(expected.Ptr(), &c.written.Get(), 0, c.read));
      EXPECT_EQ(VARCMP_EQ, VarCmp(const_cast<VARIANT*>(&read.Get()), const_cast<VARIANT*>(&expected.Get()), 0, 0));
    }
  }
}

TEST_F(WorkflowPropertyAssignment, AValueThatDoesNotFitTheTypeOrATypeWithoutValuesIsRefusedOnReading) {
  ComPtr<IICPropertyAssignment> count, blob;
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Count"), TextValue(u"many").Get(), nullptr, count)) << Text();
  VariantValue read;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, count->get_Value(read.Ptr()));
  EXPECT_EQ(VT_EMPTY, read.Type());
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Blob"), TextValue(u"00FF").Get(), nullptr, blob)) << Text();
  EXPECT_EQ(DISP_E_BADVARTYPE, blob->get_Value(read.Ptr()));
}

TEST_F(WorkflowPropertyAssignment, OnePropertyIsAssignedOnceUnderAnOwner) {
  ComPtr<IICPropertyAssignment> count, title;
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Count"), Long(1).Get(), nullptr, count)) << Text();
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Title"), TextValue(u"Draft").Get(), nullptr, title)) << Text();

  // The definition it has already: only the value changes.
  VariantValue two = Long(2);
  EXPECT_EQ(S_OK, count->SetAssignment(Def(u"Count"), two.Ptr())) << Text();
  EXPECT_EQ(u"Count", DefNameOf(count.Get()));
  EXPECT_EQ(u"2", Str(Stored(count.Get()).Get().bstrVal));

  // The definition of another assignment of the owner: refused, link and value stay.
  VariantValue three = Long(3);
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED, count->SetAssignment(Def(u"Title"), three.Ptr()));
  EXPECT_EQ(u"Count", DefNameOf(count.Get()));
  EXPECT_EQ(u"2", Str(Stored(count.Get()).Get().bstrVal));

  // A free definition: the link moves, and the old one is gone.
  EXPECT_EQ(S_OK, count->SetAssignment(Def(u"Weight"), three.Ptr())) << Text();
  EXPECT_EQ(u"Weight", DefNameOf(count.Get()));
  LONG children = 0;
  ASSERT_EQ(S_OK, PersistentOf(count.Get())->GetChildCount(kKsAssignedPropertyDefLink, &children));
  EXPECT_EQ(1, children);

  // The check itself, by definition ID, for the owner's list.
  GUID countId = IdOf(PersistentOf(Def(u"Count")).Get());
  GUID titleId = IdOf(PersistentOf(Def(u"Title")).Get());
  EXPECT_EQ(S_OK, CICPropertyAssignment::CheckNotAssigned(*creator_, owner_.Get(), countId));
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED,
            CICPropertyAssignment::CheckNotAssigned(*creator_, owner_.Get(), titleId));
}

TEST_F(WorkflowPropertyAssignment, TheSamePropertyUnderAnotherOwnerIsAccepted) {
  ComPtr<IKSObject> other = NewOwner(u"Approve");
  ComPtr<IICPropertyAssignment> first, second, swapped;
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Count"), Long(1).Get(), nullptr, first)) << Text();
  ASSERT_EQ(S_OK, Assign(other.Get(), Def(u"Count"), Long(2).Get(), nullptr, second)) << Text();
  ASSERT_EQ(S_OK, Assign(other.Get(), Def(u"Title"), Long(2).Get(), nullptr, swapped)) << Text();
  VariantValue value = Long(5);
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED, swapped->SetAssignment(Def(u"Count"), value.Ptr()));
  EXPECT_EQ(S_OK, first->SetAssignment(Def(u"Title"), value.Ptr())) << Text();
}

TEST_F(WorkflowPropertyAssignment, NamesAreGivenOrGeneratedAndUniqueUnderTheOwner) {
  ComPtr<IICPropertyAssignment> named, generated, again;
  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Count"), Long(1).Get(), u"SetCount", named)) << Text();
  BStr internal;
  ASSERT_EQ(S_OK, named->get_Name(&internal));
  EXPECT_EQ(u"SetCount", std::u16string(internal.View()));
  EXPECT_EQ(u"SetCount", NameOf(named.Get()));

  ASSERT_EQ(S_OK, Assign(owner_.Get(), Def(u"Title"), Long(1).Get(), nullptr, generated)) << Text();
  EXPECT_EQ(0u, NameOf(generated.Get()).rfind(u"New Property Assignment", 0)) << WideToUtf8(NameOf(generated.Get()));

  // A taken name: the creator gets the failure with the name, and no assignment.
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTALREADYEXISTS,
            Assign(owner_.Get(), Def(u"Weight"), Long(1).Get(), u"SetCount", again));
  EXPECT_FALSE(again);
  EXPECT_NE(std::u16string::npos, EdmDescription(creator_->Error()).find(u"SetCount"))
      << WideToUtf8(EdmDescription(creator_->Error()));

  BStr id;
  ASSERT_EQ(S_OK, named->get_ID(&id));
  BStr expected;
  ASSERT_EQ(S_OK, PersistentOf(named.Get())->GetIDText(&expected));
  EXPECT_EQ(std::u16string(expected.View()), std::u16string(id.View()));
  BStr classId;
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(named.Get(), IID_IPersistKSObject);
  ASSERT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{81145182-9CD5-454A-B1C9-D21BEC5814AA}", std::u16string(classId.View()));
}

TEST_F(WorkflowPropertyAssignment, WithoutPropertyOrBindingTheAssignmentFails) {
  // Bound, but no property linked: the definition and a typed value are missing; the value is not read as text.
  ComPtr<IKSObject> object = NewAssignmentObject();
  ComPtr<IICPropertyAssignment> bare;
  ASSERT_EQ(S_OK, CICPropertyAssignment::CreateInstanceDirect(nullptr, &bare));
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(bare.Get(), IID_IPersistKSObject);
  ASSERT_EQ(S_OK, persist->InitializeObject(nullptr, object.Get())) << Text();
  ASSERT_EQ(S_OK, SetAttribute(object.Get(), u"ICPropertyAssignmentPropertySet._VALUE", TextValue(u"7").Get()))
      << Text();
  ComPtr<DKSPropertyDef2> def;
  EXPECT_EQ(KSEDM_E_NOFILTERPROPERTY, bare->get_PropertyDef(&def));
  VariantValue value;
  EXPECT_EQ(KSEDM_E_NOFILTERPROPERTY, bare->get_Value(value.Ptr()));
  // A null value is refused after the property is linked.
  EXPECT_EQ(E_INVALIDARG, bare->SetAssignment(Def(u"Count"), nullptr));
  EXPECT_EQ(E_INVALIDARG, bare->SetAssignment(nullptr, value.Ptr()));

  // Unbound: every operation says so; null out pointers are refused first.
  ComPtr<IICPropertyAssignment> unbound;
  ASSERT_EQ(S_OK, CICPropertyAssignment::CreateInstanceDirect(nullptr, &unbound));
  BStr text;
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->get_ID(&text));
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->get_Name(&text));
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->get_DisplayName(&text));
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->get_PropertyDef(&def));
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->get_Value(value.Ptr()));
  EXPECT_EQ(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED, unbound->SetAssignment(Def(u"Count"), value.Ptr()));
  EXPECT_EQ(E_POINTER, unbound->get_ID(nullptr));
  EXPECT_EQ(E_POINTER, unbound->get_Value(nullptr));
  EXPECT_EQ(E_POINTER, unbound->get_PropertyDef(nullptr));
}

}  // namespace
