// The property-assignment list of a workflow state or transition on a real section: new assignments are linked
// below the owner through its live collection, which refuses a property already assigned there; the list is a
// part of its owner (references, interfaces and lifetime are the owner's).
#include "workflow/CICPropertyAssignment.h"
#include "workflow/CICWorkflowPropAssignments.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

using edm::CICPropertyAssignment;
using edm::CICWorkflowPropAssignments;

// A state or transition as far as the list sees it: a model object that embeds the list and binds it to its own
// persistent object.
class ListOwner final : public EdmTestModel {
 public:
  explicit ListOwner(bool* destroyed) : destroyed_(destroyed) {
    list_ = new CICWorkflowPropAssignments(static_cast<IDispatch*>(this), nullptr);
  }
  HRESULT Bind(IUnknown* section, IUnknown* object) {
    HRESULT hr = InitPersist(section, object);
    return FAILED(hr) ? hr : list_->InitPersist(section, object);
  }
  CICWorkflowPropAssignments* List() const { return list_; }

 protected:
  ~ListOwner() override {
    list_->Destroy();
    *destroyed_ = true;
  }
  void* GetInterface(REFIID iid) override {
    if (iid == IID_IICWorkflowPropAssignments) return static_cast<IICWorkflowPropAssignments*>(list_);
    return EdmTestModel::GetInterface(iid);
  }

 private:
  CICWorkflowPropAssignments* list_;
  bool* destroyed_;
};

VariantValue Long(LONG number) {
  VariantValue value;
  value.Ptr()->vt = VT_I4;
  value.Ptr()->lVal = number;
  return value;
}

class WorkflowPropAssignmentList : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    // Assignment objects are handed out as the model's assignments, as the vault's class registration names it.
    ASSERT_TRUE(NewAssignmentObject());
    OLECHAR clsid[40];
    ASSERT_NE(0, StringFromGUID2(CLSID_ICPropertyAssignment, clsid, 40));
    ASSERT_EQ(S_OK, classes_.at(u"ICPropertyAssignment")->put_ProgID(BStr(clsid))) << Text();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CreateWrapper<CICPropertyAssignment, IICPropertyAssignment>, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICPropertyAssignment, factory_.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    ownerObject_ = NewOwner(u"Review");
    ownerModel_.Attach(new ListOwner(&destroyed_));
    ASSERT_EQ(S_OK, ownerModel_->Bind(section_.Get(), ownerObject_.Get())) << Text();
    list_ = As<IICWorkflowPropAssignments>(static_cast<IDispatch*>(ownerModel_.Get()), IID_IICWorkflowPropAssignments);
  }
  void TearDown() override {
    list_.Reset();
    ownerModel_.Reset();
    ownerObject_.Reset();
    if (cookie_) CoRevokeClassObject(cookie_);
    factory_.Reset();
    WorkflowModelTest::TearDown();
  }
  LONG Count() {
    ComPtr<IKSTableViewCollection> items;
    EXPECT_EQ(S_OK, list_->get_Assignments(&items)) << Text();
    LONG count = -1;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
    return count;
  }

  ComPtr<IUnknown> factory_;
  DWORD cookie_ = 0;
  bool destroyed_ = false;
  ComPtr<IKSObject> ownerObject_;
  ComPtr<ListOwner> ownerModel_;
  ComPtr<IICWorkflowPropAssignments> list_;
};

TEST_F(WorkflowPropAssignmentList, APropertyIsAssignedOnceThroughTheList) {
  VariantValue one = Long(1), two = Long(2);
  ComPtr<IICPropertyAssignment> first, second, title;
  ASSERT_EQ(S_OK, list_->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &first)) << Text();
  EXPECT_EQ(1, Count());
  // The same property again: refused, nothing handed out, the list keeps one.
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED,
            list_->NewAssignment(Def(u"Count"), two.Ptr(), BStr(u"Again"), &second));
  EXPECT_FALSE(second);
  EXPECT_EQ(1, Count());
  ASSERT_EQ(S_OK, list_->NewAssignment(Def(u"Title"), two.Ptr(), BStr(u"SetTitle"), &title)) << Text();
  EXPECT_EQ(2, Count());
  // A client that adds an assignment of an assigned property to the live collection itself is refused too.
  ComPtr<IICPropertyAssignment> loose;
  ASSERT_EQ(S_OK, CICPropertyAssignment::CreateNew(ownerModel_->Error(), nullptr, NewAssignmentObject().Get(),
                                                   ownerObject_.Get(), Def(u"Count"), two.Ptr(), nullptr, &loose))
      << Text();
  ComPtr<IKSTableViewCollection> live;
  ASSERT_EQ(S_OK, list_->get_Assignments(&live)) << Text();
  VARIANT looseItem;
  looseItem.vt = VT_DISPATCH;
  looseItem.pdispVal = loose.Get();
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, live->Add(looseItem, none, none, none));
  EXPECT_EQ(2, Count());
  // Linked below the owner, so the assignment itself refuses the other's property now.
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED, title->SetAssignment(Def(u"Count"), one.Ptr()));

  // The items are the model's assignments, and one is found by its ID.
  ComPtr<IKSTableViewCollection> items;
  ASSERT_EQ(S_OK, list_->get_Assignments(&items)) << Text();
  VariantValue item;
  ASSERT_EQ(S_OK, items->Item(Long(1).Get(), item.Ptr())) << Text();
  ASSERT_EQ(VT_DISPATCH, item.Type());
  ComPtr<IICPropertyAssignment> typed = As<IICPropertyAssignment>(item.Get().pdispVal, IID_IICPropertyAssignment);
  BStr id;
  ASSERT_EQ(S_OK, title->get_ID(&id));
  ComPtr<IICPropertyAssignment> found;
  ASSERT_EQ(S_OK, list_->GetAssignment(id, &found)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, found->get_Name(&name));
  EXPECT_EQ(u"SetTitle", std::u16string(name.View()));
}

TEST_F(WorkflowPropAssignmentList, TheSamePropertyUnderTwoOwnersIsAccepted) {
  bool otherDestroyed = false;
  ComPtr<IKSObject> otherObject = NewOwner(u"Approve");
  ComPtr<ListOwner> other;
  other.Attach(new ListOwner(&otherDestroyed));
  ASSERT_EQ(S_OK, other->Bind(section_.Get(), otherObject.Get())) << Text();
  VariantValue one = Long(1);
  ComPtr<IICPropertyAssignment> a, b;
  ASSERT_EQ(S_OK, list_->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &a)) << Text();
  ASSERT_EQ(S_OK, other->List()->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &b)) << Text();
  // Each list hands out its own assignments only.
  BStr otherId;
  ASSERT_EQ(S_OK, b->get_ID(&otherId));
  ComPtr<IICPropertyAssignment> found;
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, list_->GetAssignment(otherId, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(S_OK, other->List()->GetAssignment(otherId, &found)) << Text();
  found.Reset();
  a.Reset();
  b.Reset();
  other.Reset();
  EXPECT_TRUE(otherDestroyed);
}

TEST_F(WorkflowPropAssignmentList, TheListIsAPartOfItsOwner) {
  // Interfaces the list has not are its owner's.
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(list_.Get(), IID_IPersistKSObject);
  EXPECT_EQ(static_cast<IPersistKSObject*>(ownerModel_.Get()), persist.Get());
  persist.Reset();
  // References held on the list keep the owner; the owner goes with the last of them.
  ListOwner* owner = ownerModel_.Get();
  ownerModel_.Reset();
  EXPECT_FALSE(destroyed_);
  ComPtr<IKSTableViewCollection> items;
  ASSERT_EQ(S_OK, list_->get_Assignments(&items)) << Text();
  VariantValue one = Long(1);
  ComPtr<IICPropertyAssignment> made;
  ASSERT_EQ(S_OK, list_->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &made)) << Text();
  made.Reset();
  items.Reset();
  EXPECT_EQ(owner->List(), static_cast<CICWorkflowPropAssignments*>(list_.Get()));
  list_.Reset();
  EXPECT_TRUE(destroyed_);
}

TEST_F(WorkflowPropAssignmentList, TheEventsCheckOnlyAdding) {
  CICWorkflowPropAssignments* list = ownerModel_->List();
  VariantValue one = Long(1);
  ComPtr<IICPropertyAssignment> made;
  ASSERT_EQ(S_OK, list_->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &made)) << Text();
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = made.Get();
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED, list->BeforeAdd(0, &item, &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  EXPECT_EQ(E_UNEXPECTED, list->BeforeAdd(1, &item, &allowed));
  EXPECT_EQ(E_INVALIDARG, list->BeforeAdd(0, nullptr, &allowed));
  EXPECT_EQ(E_POINTER, list->BeforeAdd(0, &item, nullptr));
  allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, list->BeforeRemove(0, &item, &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  EXPECT_EQ(E_NOTIMPL, list->AfterAdd(0, &item, 0));
}

TEST_F(WorkflowPropAssignmentList, AnUnboundListSaysSo) {
  bool destroyed = false;
  ComPtr<ListOwner> unbound;
  unbound.Attach(new ListOwner(&destroyed));
  CICWorkflowPropAssignments* list = unbound->List();
  ComPtr<IKSTableViewCollection> items;
  EXPECT_EQ(KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED, list->get_Assignments(&items));
  ComPtr<IICPropertyAssignment> made;
  VariantValue one = Long(1);
  EXPECT_EQ(KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED, list->NewAssignment(Def(u"Count"), one.Ptr(), nullptr, &made));
  EXPECT_EQ(KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED, list->GetAssignment(BStr(u"X"), &made));
  EXPECT_EQ(E_POINTER, list->get_Assignments(nullptr));
  BStr text;
  EXPECT_EQ(E_NOTIMPL, list->GetClassID(&text));
}

}  // namespace
