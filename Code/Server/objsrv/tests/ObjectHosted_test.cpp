// Hosted collections of a persistent object through a real section: the same collection for the same request,
// adds, moves and removes in an ordered collection kept as links and as a chain under the second role, and the
// order read back in a new section.
#include "KsRegistration.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>
#include <TestSupport/ComOut.h>

#include <string>

namespace {

constexpr GUID kRole = {0x5A1E0011, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kChain = {0x5A1E0012, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class ObjectHosted : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    // The collections call their sinks through the library's registered dispatch.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSMetaStore2> store2;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, Out(store2)));
    ASSERT_EQ(S_OK, store2->put_UseRoleBasedSecurity(VARIANT_FALSE));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Folder"), &class_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, class_->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}").Get()));
  }
  void TearDown() override {
    Close();
    SectionTest::TearDown();
  }
  void Open() {
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, section_->get_Context(&root)) << WideToUtf8(KsTestThreadErrorText());  // objects live in it
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_));
  }
  void Close() {
    class_.Reset();
    metaStore_.Reset();
    section_.Reset();
  }
  ComPtr<IKSObject> NewObject(const char16_t* name) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, class_->QueryInterface(IID_IDispatch, Out(wrapper)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->CreateObject(wrapper.Get(), 0, &object)) << WideToUtf8(KsTestThreadErrorText());
    if (object) {
      EXPECT_EQ(S_OK, object->PutInternalName(BStr(name).Get()));
    }
    return object;
  }
  static ComPtr<IInternalKSObject2> Internal(IKSObject* object) {
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    return internal;
  }
  // The object as a client holds it: its typed wrapper.
  static VariantValue Item(IKSObject* object) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, Internal(object)->GetTypedObject(&wrapper)) << WideToUtf8(KsTestThreadErrorText());
    VARIANT held;  // borrowed; the copy below takes its own reference
    held.vt = VT_DISPATCH;
    held.pdispVal = wrapper.Get();
    return VariantValue(held);
  }
  // The internal names of the collection's rows in order.
  static std::u16string Names(IKSTableViewCollection* rows) {
    LONG count = 0;
    rows->get_Count(&count);
    std::u16string all;
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, rows->Item(VariantValue(i).Get(), item.Ptr())) << WideToUtf8(KsTestThreadErrorText());
      if (item.Type() != VT_DISPATCH) return u"<no object>";
      ComPtr<IPersistKSObject> persist;
      ComPtr<IUnknown> object;
      ComPtr<IKSObject> persistent;
      if (FAILED(item.Get().pdispVal->QueryInterface(IID_IPersistKSObject, Out(persist))) ||
          FAILED(persist->GetPersistentObject(&object)) ||
          FAILED(object->QueryInterface(IID_IKSObject, Out(persistent)))) {
        return u"<no object>";
      }
      BStr name;
      persistent->GetInternalName(&name);
      all += (all.empty() ? u"" : u" ") + std::u16string(name.View());
    }
    return all;
  }
  // The names along the chain under kChain from object.
  static std::u16string Chain(IKSObject* object) {
    std::u16string all;
    ComPtr<IKSObject> current(object);
    for (int guard = 0; guard < 10; ++guard) {
      ComPtr<IKSObject> next;
      if (Internal(current.Get())->GetUniqueChild(kChain, &next) != S_OK) break;
      BStr name;
      next->GetInternalName(&name);
      all += (all.empty() ? u"" : u" ") + std::u16string(name.View());
      current = next;
    }
    return all;
  }
  ComPtr<IKSTableViewCollection> Hosted(IKSObject* parent, IUnknown* filter = nullptr) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, Internal(parent)->GetRelationsTableEx(kRole, kChain, IID_IDispatch, 0, 0, filter, -1, &made))
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSTableViewCollection> rows;
    if (made) {
      EXPECT_EQ(S_OK, made->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
    }
    return rows;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSClass> class_;
};

// A row for object at the end of the collection, written as the view writes it, without events: the host is
// then told of the change as the object's sink tells it.
void AppendRow(IKSTableViewCollection* rows, IKSObject* object) {
  ComPtr<IKSTableViewCollectionWrite> write;
  ASSERT_EQ(S_OK, rows->QueryInterface(IID_IKSTableViewCollectionWrite, Out(write)));
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  VariantValue none;
  ASSERT_EQ(S_OK, write->AddEntry(0, GUID_NULL, 0, id, none.Get(), none.Get()));
}

TEST_F(ObjectHosted, TheOrderMadeInTheCollectionIsTheStoresAndSurvivesANewSection) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> a = NewObject(u"a"), b = NewObject(u"b"), c = NewObject(u"c");
  GUID parentId{};
  ASSERT_EQ(S_OK, parent->GetID(&parentId));
  ComPtr<IKSTableViewCollection> rows = Hosted(parent.Get());
  ASSERT_TRUE(rows);
  ComPtr<IKSEventSinkHost> host;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IKSEventSinkHost, Out(host)));
  // b; c before it (a new first item); a after the row at 1, which is c (inside the chain).
  ASSERT_NO_FATAL_FAILURE(AppendRow(rows.Get(), b.Get()));
  ASSERT_EQ(S_OK, host->ItemAdded(0, 0, IID_IKSObject, b.Get())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_NO_FATAL_FAILURE(AppendRow(rows.Get(), c.Get()));
  ASSERT_EQ(S_OK, host->ItemAdded(0, 0, IID_IKSObject, c.Get())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_NO_FATAL_FAILURE(AppendRow(rows.Get(), a.Get()));
  ASSERT_EQ(S_OK, host->ItemAdded(0, 2, IID_IKSObject, a.Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"c a b", Chain(parent.Get()));
  LONG count = 0;
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(3, count);

  // The same request gives the same collection while it lives.
  ComPtr<IKSTableViewCollection> again = Hosted(parent.Get());
  EXPECT_EQ(rows.Get(), again.Get());
  again.Reset();

  // b to the front, then c (now in the middle) out: the chain closes over the gap.
  ComPtr<IDispatch> wrapper;
  ASSERT_EQ(S_OK, Internal(b.Get())->GetTypedObject(&wrapper));
  VARIANT moved;  // borrowed, as the sink passes it on
  moved.vt = VT_DISPATCH;
  moved.pdispVal = wrapper.Get();
  VARIANT to;
  to.vt = VT_I4;
  to.lVal = 0;
  ASSERT_EQ(S_OK, host->ItemMoved(0, &moved, 2, &to)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"b c a", Chain(parent.Get()));
  ASSERT_EQ(S_OK, host->ItemRemoved(0, IID_IKSObject, c.Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"b a", Chain(parent.Get()));
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(2, count);
  // The last item out: only its predecessor's link goes.
  ASSERT_EQ(S_OK, host->ItemRemoved(0, IID_IKSObject, a.Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"b", Chain(parent.Get()));
  // Back after the row at 0 (b).
  ASSERT_EQ(S_OK, host->ItemAdded(0, 1, IID_IKSObject, a.Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"b a", Chain(parent.Get()));
  ASSERT_EQ(S_OK, section_->Commit()) << WideToUtf8(KsTestThreadErrorText());

  host.Reset();
  wrapper.Reset();
  rows.Reset();
  a.Reset();
  b.Reset();
  c.Reset();
  parent.Reset();
  Close();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->OpenObject(parentId, &parent)) << WideToUtf8(KsTestThreadErrorText());
  rows = Hosted(parent.Get());
  ASSERT_TRUE(rows);
  EXPECT_EQ(u"b a", Names(rows.Get()));
}

// What a client adds to and removes from the collection itself reaches the host through the collection's
// events, late bound, and becomes links and the chain.
TEST_F(ObjectHosted, AddsAndRemovesThroughTheCollectionBecomeTheStoresLinksAndChain) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> a = NewObject(u"a"), b = NewObject(u"b"), c = NewObject(u"c");
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, Internal(parent.Get())->GetRelationsTableEx(kRole, kChain, IID_IKSObject, 0, 0, nullptr, -1, &made))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSTableViewCollection> rows;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(S_OK, rows->Add(Item(b.Get()).Get(), none, none, none)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, rows->Add(Item(a.Get()).Get(), none, none, none)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, rows->Add(Item(c.Get()).Get(), none, VariantValue(LONG(0)).Get(), none))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"c b a", Names(rows.Get()));
  EXPECT_EQ(u"c b a", Chain(parent.Get()));
  LONG count = 0;
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(3, count);

  ASSERT_EQ(S_OK, rows->Remove(VariantValue(LONG(1)).Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"c a", Names(rows.Get()));
  EXPECT_EQ(u"c a", Chain(parent.Get()));
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(2, count);
}

// While a client holds the section from outside, collections are kept by their object (embedded): they go
// with it, whether the client lets the object go or the section's object cache does.
TEST_F(ObjectHosted, AKeptCollectionGoesWithItsObject) {
  ComPtr<IExternalConnection> connection;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IExternalConnection, Out(connection)));
  connection->AddConnection(EXTCONN_STRONG, 0);
  for (const bool cacheFlush : {false, true}) {
    SCOPED_TRACE(cacheFlush ? "flushed by the section" : "released by the client");
    ComPtr<IKSObject> parent = NewObject(u"parent");
    ComPtr<IKSObject> child = NewObject(u"child");
    ComPtr<IKSTableViewCollection> rows = Hosted(parent.Get());
    ASSERT_TRUE(rows);
    ASSERT_NO_FATAL_FAILURE(AppendRow(rows.Get(), child.Get()));
    ComPtr<IUnknown> found;
    EXPECT_EQ(S_OK, Internal(parent.Get())->FindHostedCollection(1, 0, kRole, kChain, nullptr, &found));
    ComPtr<IUnknown> same;
    ASSERT_EQ(S_OK, rows->QueryInterface(IID_IUnknown, Out(same)));
    EXPECT_EQ(same.Get(), found.Get());
    same.Reset();
    found.Reset();
    rows.Reset();
    child.Reset();
    parent.Reset();
    if (cacheFlush) connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
  }
}

TEST_F(ObjectHosted, RecordsAreFoundByDirectionFormRolesAndFilter) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> filterObject = NewObject(u"filter");
  ComPtr<IInternalKSObject2> internal = Internal(parent.Get());
  ComPtr<IUnknown> found;
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, internal->FindHostedCollection(1, 0, kRole, kChain, nullptr, &found));

  ComPtr<IKSTableViewCollection> plain = Hosted(parent.Get());
  ComPtr<IKSTableViewCollection> filtered = Hosted(parent.Get(), filterObject.Get());
  ASSERT_TRUE(plain && filtered);
  EXPECT_NE(plain.Get(), filtered.Get());
  EXPECT_EQ(filtered.Get(), Hosted(parent.Get(), filterObject.Get()).Get());

  struct Case {
    const char* what;
    LONG direction;
    LONG ordered;
    GUID secondRole;
    IUnknown* filter;
    bool found;
  };
  const Case cases[] = {
      {"the plain children", 1, 0, kChain, nullptr, true},
      {"with the filter object", 1, 0, kChain, filterObject.Get(), true},
      {"the parents", 0, 0, kChain, nullptr, false},
      {"the ordered form", 1, 1, kChain, nullptr, false},
      {"another second role", 1, 0, GUID_NULL, nullptr, false},
      {"another filter", 1, 0, kChain, parent.Get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    found.Reset();
    const HRESULT hr = internal->FindHostedCollection(c.direction, c.ordered, kRole, c.secondRole, c.filter, &found);
    EXPECT_EQ(c.found ? S_OK : KSOM_E_OBJECTNOTFOUND, hr);
    EXPECT_EQ(c.found, found != nullptr);
  }

  // A collection that went is found no more; the next request makes a new one.
  found.Reset();
  plain.Reset();
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, internal->FindHostedCollection(1, 0, kRole, kChain, nullptr, &found));
  EXPECT_TRUE(Hosted(parent.Get()));
}

TEST_F(ObjectHosted, SinkHostAnswersWithoutARecord) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSEventSinkHost> host;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IKSEventSinkHost, Out(host)));
  VariantValue item;
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, host->BeforeAdd(-1, item.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  EXPECT_EQ(S_OK, host->AfterAdd(-1, item.Ptr(), 0));
  EXPECT_EQ(S_OK, host->AfterRemove(-1, item.Ptr()));
  EXPECT_EQ(E_NOTIMPL, host->AfterAdd(0, item.Ptr(), 0));
  EXPECT_EQ(E_NOTIMPL, host->AfterRemove(0, item.Ptr()));
  EXPECT_EQ(E_UNEXPECTED, host->DetachSink(0));
  EXPECT_EQ(E_UNEXPECTED, host->ItemAdded(3, 0, IID_IKSObject, parent.Get()));
  EXPECT_EQ(E_UNEXPECTED, host->ItemRemoved(3, IID_IKSObject, parent.Get()));
  EXPECT_EQ(S_OK, host->ItemAdded(-2, 0, IID_IKSObject, parent.Get()));
}

}  // namespace
