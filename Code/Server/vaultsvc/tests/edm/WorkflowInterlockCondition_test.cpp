// The interlock conditions of a workflow transition on a real section: the ordered list that new conditions are
// placed in (appended or before a position), each condition's settings, its place and successor in the list,
// and the flag that combines their outcomes.
#include "workflow/CICWorkflowInterlockCondition.h"
#include "workflow/CICWorkflowInterlockFilter.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowIds.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using edm::CICWorkflowInterlockCondition;
using edm::CICWorkflowInterlockFilter;

// A transition as far as its interlock filter sees it: a model object that embeds the filter and binds it to
// its own persistent object.
class FilterOwner final : public EdmTestModel {
 public:
  FilterOwner() { filter_ = new CICWorkflowInterlockFilter(static_cast<IDispatch*>(this), nullptr, 3731); }
  HRESULT Bind(IUnknown* section, IUnknown* object) {
    HRESULT hr = InitPersist(section, object);
    return FAILED(hr) ? hr : filter_->InitPersist(section, object);
  }
  CICWorkflowInterlockFilter* Filter() const { return filter_; }
  // Set when the owner is destroyed (may be null).
  bool* destroyed = nullptr;

 protected:
  ~FilterOwner() override {
    filter_->Destroy();
    if (destroyed) *destroyed = true;
  }

 private:
  CICWorkflowInterlockFilter* filter_;
};

// How many sinks list's connection point holds.
size_t ConnectionCount(IKSTableViewCollection* list) {
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, list->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point));
  ComPtr<IEnumConnections> connections;
  EXPECT_EQ(S_OK, point->EnumConnections(&connections));
  size_t count = 0;
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (connections && connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    data.pUnk->Release();
    ++count;
  }
  return count;
}

class WorkflowInterlockConditionTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    ASSERT_TRUE(
        NewObject(WorkflowClass(u"ICWorkflowInterlockCondition", u"ICWorkflowInterlockConditionPropertySet",
                                {{u"_ILOCKNAME", kText}, {u"_ILOCKLOCATION", kLong}, {u"_ILOCKDEFRESULT", kBool}}),
                  nullptr));
    ASSERT_NO_FATAL_FAILURE(
        RegisterWrapper(u"ICWorkflowInterlockCondition", CLSID_ICWorkflowInterlockCondition,
                        &CreateWrapper<CICWorkflowInterlockCondition, IICWorkflowInterlockCondition>));
    transitionObject_ = NewObject(
        WorkflowClass(u"KSWorkflowTransition", u"KSWorkflowTransitionPropertySet", {{u"_ILOCKLOGICALOR", kBool}}),
        u"Submit");
    transition_.Attach(new FilterOwner());
    ASSERT_EQ(S_OK, transition_->Bind(section_.Get(), transitionObject_.Get())) << Text();
    filter_ = transition_->Filter();
  }
  void TearDown() override {
    filter_ = nullptr;
    transition_.Reset();
    transitionObject_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IICWorkflowInterlockCondition> Add(const char16_t* interlock, LONG position) {
    ComPtr<IICWorkflowInterlockCondition> made;
    EXPECT_EQ(S_OK, filter_->NewCondition(BStr(interlock), 0, VARIANT_FALSE, position, &made)) << Text();
    return made;
  }
  // The interlock names of the list, in its order.
  std::vector<std::u16string> Order() {
    ComPtr<IKSTableViewCollection> list;
    EXPECT_EQ(S_OK, filter_->get_Conditions(&list)) << Text();
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IICWorkflowInterlockCondition> condition;
      VariantValue index;
      index.Ptr()->vt = VT_I4;
      index.Ptr()->lVal = i;  // zero-based, as positions are
      EXPECT_EQ(S_OK, filter_->GetCondition(index.Get(), &condition)) << Text();
      BStr name;
      if (condition) { EXPECT_EQ(S_OK, condition->get_InterlockName(&name)); }
      names.emplace_back(name.View());
    }
    return names;
  }
  static LONG IndexOf(IICWorkflowInterlockCondition* condition) {
    LONG index = -1;
    EXPECT_EQ(S_OK, condition->get_Index(&index)) << Text();
    return index;
  }

  ComPtr<IKSObject> transitionObject_;
  ComPtr<FilterOwner> transition_;
  CICWorkflowInterlockFilter* filter_ = nullptr;
};

TEST_F(WorkflowInterlockConditionTest, NewConditionsAreAppendedOrPlacedBeforeAPosition) {
  ComPtr<IICWorkflowInterlockCondition> a = Add(u"A", -1);
  ComPtr<IICWorkflowInterlockCondition> b = Add(u"B", -1);
  ComPtr<IICWorkflowInterlockCondition> c = Add(u"C", -1);
  EXPECT_EQ((std::vector<std::u16string>{u"A", u"B", u"C"}), Order());
  EXPECT_EQ(IndexOf(b.Get()) + 1, IndexOf(c.Get()));
  ComPtr<IICWorkflowInterlockCondition> first = Add(u"First", 0);
  EXPECT_EQ((std::vector<std::u16string>{u"First", u"A", u"B", u"C"}), Order());
  EXPECT_EQ(IndexOf(first.Get()) + 1, IndexOf(a.Get()));

  // Each knows the one after it; the last has none.
  ComPtr<IICWorkflowInterlockCondition> next;
  ASSERT_EQ(S_OK, a->get_NextCondition(&next)) << Text();
  ASSERT_TRUE(next);
  BStr name;
  ASSERT_EQ(S_OK, next->get_InterlockName(&name));
  EXPECT_EQ(u"B", std::u16string(name.View()));
  ASSERT_EQ(S_OK, c->get_NextCondition(&next));
  EXPECT_FALSE(next);

  // Generated names differ.
  BStr nameA, nameB;
  ASSERT_EQ(S_OK, a->get_Name(&nameA));
  ASSERT_EQ(S_OK, b->get_Name(&nameB));
  EXPECT_NE(std::u16string(nameA.View()), std::u16string(nameB.View()));
}

// A section a client holds keeps the lists its objects hand out: an index read before an insert in front of it
// moves with the insert all the same.
TEST_F(WorkflowInterlockConditionTest, AnIndexReadBeforeAnInsertMovesWithIt) {
  ComPtr<IExternalConnection> connection = As<IExternalConnection>(section_.Get(), IID_IExternalConnection);
  ASSERT_TRUE(connection);
  connection->AddConnection(EXTCONN_STRONG, 0);
  {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowTransition").Get(), u"Approve");
    ComPtr<FilterOwner> owner;
    owner.Attach(new FilterOwner());
    ASSERT_EQ(S_OK, owner->Bind(section_.Get(), object.Get())) << Text();
    ComPtr<IICWorkflowInterlockCondition> a, b, first;
    ASSERT_EQ(S_OK, owner->Filter()->NewCondition(BStr(u"A"), 0, VARIANT_FALSE, -1, &a)) << Text();
    ASSERT_EQ(S_OK, owner->Filter()->NewCondition(BStr(u"B"), 0, VARIANT_FALSE, -1, &b)) << Text();
    EXPECT_EQ(1, IndexOf(b.Get()));
    ASSERT_EQ(S_OK, owner->Filter()->NewCondition(BStr(u"First"), 0, VARIANT_FALSE, 0, &first)) << Text();
    EXPECT_EQ(0, IndexOf(first.Get()));
    EXPECT_EQ(1, IndexOf(a.Get()));
    EXPECT_EQ(2, IndexOf(b.Get()));
  }
  connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
}

// A section a client holds keeps the list its objects hand out. Handed out again and again, the list is guarded once
// (one check for each change, not one for each time it was handed out); the guard does not keep the owner alive
// while a client holds only the list, and the list it leaves behind still takes the administrator's changes.
TEST_F(WorkflowInterlockConditionTest, AListHandedOutAgainIsGuardedOnceAndLeavesItsOwnerFree) {
  ComPtr<IExternalConnection> connection = As<IExternalConnection>(section_.Get(), IID_IExternalConnection);
  ASSERT_TRUE(connection);
  connection->AddConnection(EXTCONN_STRONG, 0);
  {
    bool destroyed = false;
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSWorkflowTransition").Get(), u"Approve");
    ComPtr<FilterOwner> owner;
    owner.Attach(new FilterOwner());
    owner->destroyed = &destroyed;
    ASSERT_EQ(S_OK, owner->Bind(section_.Get(), object.Get())) << Text();
    for (const char16_t* name : {u"A", u"B"}) {
      ComPtr<IICWorkflowInterlockCondition> made;
      ASSERT_EQ(S_OK, owner->Filter()->NewCondition(BStr(name), 0, VARIANT_FALSE, -1, &made)) << Text();
    }
    std::vector<ComPtr<IKSTableViewCollection>> handedOut(3);
    for (ComPtr<IKSTableViewCollection>& list : handedOut) {
      ASSERT_EQ(S_OK, owner->Filter()->get_Conditions(&list)) << Text();
      EXPECT_EQ(handedOut.front().Get(), list.Get());
    }
    // The owner's own sink and one guard.
    EXPECT_EQ(2u, ConnectionCount(handedOut.front().Get()));

    ComPtr<IKSTableViewCollection> list = handedOut.front();
    handedOut.clear();
    owner.Reset();
    EXPECT_TRUE(destroyed);
    VariantValue first;
    first.Ptr()->vt = VT_I4;
    first.Ptr()->lVal = 0;
    EXPECT_EQ(S_OK, list->Move(first.Get(), 1)) << Text();
    EXPECT_EQ(S_OK, list->Remove(first.Get())) << Text();
    LONG count = 0;
    ASSERT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(1, count);
  }
  connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
}

// Position 0 puts a condition first, also into a list that holds none yet; a position past the end is refused
// before anything is made.
TEST_F(WorkflowInterlockConditionTest, PositionZeroPlacesAConditionFirstAlsoInAnEmptyList) {
  ComPtr<IICWorkflowInterlockCondition> a = Add(u"A", 0);
  ASSERT_TRUE(a);
  Add(u"B", -1);
  Add(u"C", -1);
  Add(u"First", 0);
  EXPECT_EQ((std::vector<std::u16string>{u"First", u"A", u"B", u"C"}), Order());
  ComPtr<IICWorkflowInterlockCondition> made;
  EXPECT_EQ(E_INVALIDARG, filter_->NewCondition(BStr(u"Late"), 0, VARIANT_FALSE, 5, &made));
  EXPECT_FALSE(made);
  EXPECT_EQ(4u, Order().size());
}

TEST_F(WorkflowInterlockConditionTest, ARefusedConditionLeavesNothingBehind) {
  Add(u"A", -1);
  ComPtr<IICWorkflowInterlockCondition> made;
  EXPECT_EQ(E_INVALIDARG, filter_->NewCondition(BStr(u"B"), 0, VARIANT_FALSE, -2, &made));
  EXPECT_EQ(E_INVALIDARG, filter_->NewCondition(BStr(u"B"), 3, VARIANT_FALSE, -1, &made));
  EXPECT_FALSE(made);
  EXPECT_EQ((std::vector<std::u16string>{u"A"}), Order());

  VariantValue outside;
  outside.Ptr()->vt = VT_I4;
  outside.Ptr()->lVal = 9;
  EXPECT_TRUE(FAILED(filter_->GetCondition(outside.Get(), &made)));
  EXPECT_FALSE(made);
}

TEST_F(WorkflowInterlockConditionTest, AConditionKeepsItsSettings) {
  ComPtr<IICWorkflowInterlockCondition> condition;
  ASSERT_EQ(S_OK, filter_->NewCondition(BStr(u"Drawings"), 2, VARIANT_TRUE, -1, &condition)) << Text();
  LONG location = -1;
  ASSERT_EQ(S_OK, condition->get_InterlockLocation(&location));
  EXPECT_EQ(2, location);
  VARIANT_BOOL result = VARIANT_FALSE;
  ASSERT_EQ(S_OK, condition->get_DefaultResult(&result));
  EXPECT_EQ(VARIANT_TRUE, result);
  for (LONG value : {0, 1, 2}) EXPECT_EQ(S_OK, condition->put_InterlockLocation(value));
  for (LONG value : {-1, 3}) EXPECT_EQ(E_INVALIDARG, condition->put_InterlockLocation(value));
  ASSERT_EQ(S_OK, condition->get_InterlockLocation(&location));
  EXPECT_EQ(2, location);
  ASSERT_EQ(S_OK, condition->put_InterlockName(nullptr));
  BStr name;
  ASSERT_EQ(S_OK, condition->get_InterlockName(&name));
  EXPECT_EQ(u"", std::u16string(name.View()));
  BStr classId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(condition.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{9016F3FF-BA9B-465A-AC83-31139F8B4829}", std::u16string(classId.View()));

  ComPtr<IICWorkflowInterlockCondition> unbound;
  ASSERT_EQ(S_OK, CICWorkflowInterlockCondition::CreateInstanceDirect(nullptr, &unbound));
  EXPECT_EQ(KSEDM_E_WFINTERLOCKCONDITIONNOTINITIALIZED, unbound->get_InterlockLocation(&location));
  EXPECT_EQ(E_POINTER, unbound->get_InterlockLocation(nullptr));
}

TEST_F(WorkflowInterlockConditionTest, TheFilterCombinesWithAndUntilToldOr) {
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(S_OK, filter_->get_LogicalOr(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, filter_->put_LogicalOr(VARIANT_TRUE));
  ASSERT_EQ(S_OK, filter_->get_LogicalOr(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  // The filter is a part of its transition.
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(static_cast<IICWorkflowInterlockFilter*>(filter_),
                                                          IID_IPersistKSObject);
  EXPECT_EQ(static_cast<IPersistKSObject*>(transition_.Get()), persist.Get());

  ComPtr<FilterOwner> unbound;
  unbound.Attach(new FilterOwner());
  EXPECT_EQ(KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED, unbound->Filter()->get_LogicalOr(&value));
}

}  // namespace
