// Property collections: filling from the property set's definitions view, values by name, index, enumeration
// and script member name; the connection point (cookies, enumerations, advise and unadvise) and the property
// events that reach its sinks late-bound, a sink refusing a write, the guarded collection, adding and removing
// definitions, and the lifetime rules between collection, connection point, values and owner.
#include "AutomationTestObjects.h"
#include "CKSPropertyCollection.h"
#include "CKSPropertyEventSink.h"
#include "KsModelIds.h"
#include "KsRegistration.h"
#include "PropertyFakes.h"

#include <Com/BStr.h>
#include <Com/TypeInfo.h>
#include <Com/VariantValue.h>
#include <objsrv/ksom.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string NameOf(DKSPropertyDef* value) {
  BSTR name = nullptr;
  EXPECT_EQ(S_OK, value->get_InternalName(&name));
  std::u16string result = name ? std::u16string(name) : u"";
  SysFreeString(name);
  return result;
}

std::u16string TextOf(const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"<none>";
  std::u16string result(text.bstrVal);
  VariantClear(&text);
  return result;
}

template <class T>
std::u16string ValueText(T* value) {
  VARIANT read;
  VariantInit(&read);
  HRESULT hr = value->get_Value(&read);
  std::u16string result = SUCCEEDED(hr) ? TextOf(read) : u"<refused>";
  VariantClear(&read);
  return result;
}

class PropertyCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    error_.SetErrorTable(KsGetModuleErrorTable());
    ASSERT_EQ(S_OK, CvCreateTypeLibFromTable(CvTypeLib_ksom(), &ksom_));
    set_.definitions.rows = {&name_, &count_, &flag_};
    set_.object.hosted = static_cast<IKSTableViewROCollection*>(&set_.definitions);
    owner_.attributes[u"Set.Name"] = FakeValue::Text(u"Alpha");
    owner_.attributes[u"Set.Count"] = FakeValue::Long(3);
  }
  void TearDown() override {
    collection_ = nullptr;
    EXPECT_EQ(1, owner_.refs);
    EXPECT_EQ(1, set_.refs);
  }
  ComPtr<DKSPropertyCollection> Make() {
    DKSPropertyCollection* made = nullptr;
    BStr name(u"Set");
    EXPECT_EQ(S_OK, CKSPropertyCollection::CreateInstance(error_, nullptr, name.Get(), &set_, owner_.AsObject(),
                                                          &made, ksom_.Get()));
    ComPtr<DKSPropertyCollection> held;
    held.Attach(made);
    return held;
  }
  ComPtr<DKSProperty> Item(DKSPropertyCollection* collection, const char16_t* name) {
    VariantValue key(name);
    ComPtr<DKSProperty> value;
    EXPECT_EQ(S_OK, collection->get_Item(key.Get(), &value));
    return value;
  }
  ComPtr<IConnectionPoint> Point(DKSPropertyCollection* collection) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, collection->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_IKSPropertyEvents, &point));
    return point;
  }
  ComPtr<ScriptedSink> Sink(const char* name) {
    ComPtr<ScriptedSink> sink = KsTestMake<ScriptedSink>();
    sink->name = name;
    sink->log = &log_;
    return sink;
  }
  DWORD Advise(IConnectionPoint* point, ScriptedSink* sink) {
    DWORD cookie = 99;
    EXPECT_EQ(S_OK, point->Advise(static_cast<IKSPropertyEvents*>(sink), &cookie));
    return cookie;
  }

  CvTempStateRoot root_;
  CKSError error_;
  ComPtr<ITypeLib> ksom_;
  PropOwner owner_;
  PropSet set_;
  PropDef name_{u"Name", 1};
  PropDef count_{u"Count", 4};
  PropDef flag_{u"Flag", 7};
  std::vector<std::string> log_;
  ComPtr<DKSPropertyCollection> collection_;
};

TEST_F(PropertyCollectionTest, ValuesAreFoundByNameIndexEnumerationAndMemberName) {
  collection_ = Make();
  ASSERT_TRUE(collection_);
  LONG count = 0;
  ASSERT_EQ(S_OK, collection_->get_Count(&count));
  EXPECT_EQ(3, count);
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, collection_->get_Name(&name));
  EXPECT_EQ(u"Set", std::u16string(name));
  SysFreeString(name);
  EXPECT_EQ((std::vector<std::u16string>{u"Set.Name", u"Set.Count", u"Set.Flag"}), owner_.reads);

  // By name (without regard to case), by index and by an index given as key.
  EXPECT_EQ(u"3", ValueText(Item(collection_.Get(), u"COUNT").Get()));
  ComPtr<DKSProperty> first;
  ASSERT_EQ(S_OK, collection_->get_ItemByIndex(0, &first));
  EXPECT_EQ(u"Name", NameOf(first.Get()));
  EXPECT_EQ(u"Alpha", ValueText(first.Get()));
  VariantValue index(LONG{2});
  ComPtr<DKSProperty> third;
  ASSERT_EQ(S_OK, collection_->get_Item(index.Get(), &third));
  EXPECT_EQ(u"Flag", NameOf(third.Get()));
  VARIANT_BOOL isNull = VARIANT_FALSE;
  EXPECT_EQ(S_OK, third->get_IsNull(&isNull));
  EXPECT_EQ(VARIANT_TRUE, isNull);
  VariantValue missing(u"Missing");
  ComPtr<DKSProperty> none;
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, collection_->get_Item(missing.Get(), &none));
  EXPECT_FALSE(none);
  EXPECT_TRUE(FAILED(collection_->get_ItemByIndex(3, &none)));

  // Enumeration in the definitions' order.
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, collection_->get__NewEnum(&unknown));
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  VARIANT fetched[4];
  ULONG got = 0;
  EXPECT_EQ(S_FALSE, items->Next(4, fetched, &got));
  ASSERT_EQ(3u, got);
  std::vector<std::u16string> names;
  for (ULONG i = 0; i < got; ++i) {
    ComPtr<DKSProperty> value;
    EXPECT_EQ(S_OK, fetched[i].pdispVal->QueryInterface(IID_DKSProperty, reinterpret_cast<void**>(&value)));
    names.push_back(NameOf(value.Get()));
    VariantClear(&fetched[i]);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Count", u"Flag"}), names);

  // A script reaches each value as a member named after it.
  LPOLESTR member = const_cast<LPOLESTR>(u"Count");
  DISPID id = 0;
  ASSERT_EQ(S_OK, collection_->GetIDsOfNames(IID_NULL, &member, 1, 0, &id));
  DISPPARAMS noArgs{};
  VariantValue result;
  ASSERT_EQ(S_OK, collection_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &noArgs, result.Ptr(), nullptr, nullptr));
  ASSERT_EQ(VT_DISPATCH, result.Type());
  ComPtr<DKSProperty> byMember;
  ASSERT_EQ(S_OK, result.Get().pdispVal->QueryInterface(IID_DKSProperty, reinterpret_cast<void**>(&byMember)));
  EXPECT_EQ(u"Count", NameOf(byMember.Get()));

  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, collection_->get_PropertySet(&set));
  EXPECT_EQ(static_cast<IKSPropertySet*>(&set_), set.Get());
}

TEST_F(PropertyCollectionTest, WithoutAnOpenDefinitionsViewTheSetsDefinitionsAreQueried) {
  // The set object hosts no definitions view: its definitions come from a query of the objects linked below it,
  // each opened through the section and asked for its typed wrapper.
  DefinitionsQuery query;
  QuerySection section;
  DefinitionsView table;
  table.rows = {&count_, &name_};
  section.table = static_cast<IKSTableView*>(&table);
  section.objects = {count_.object.AsObject(), name_.object.AsObject()};
  count_.object.typed = static_cast<DKSPropertyDef2*>(&count_);
  name_.object.typed = static_cast<DKSPropertyDef2*>(&name_);
  set_.object.hosted = nullptr;
  set_.object.query = &query;
  set_.object.section = static_cast<IKSSection*>(&section);

  collection_ = Make();
  ASSERT_TRUE(collection_);
  const GUID definitionsLink = kKsPropertySetDefinitionLink;
  ASSERT_EQ(1u, query.steps.size());
  EXPECT_EQ(definitionsLink, query.steps[0]);
  EXPECT_EQ(std::vector<std::u16string>{u"CommonPropertySet._INTERNALNAME"}, query.paths);
  EXPECT_TRUE(FakeSameObject(query.filled, static_cast<IKSTableView*>(&table)));
  ComPtr<DKSProperty> first;
  ASSERT_EQ(S_OK, collection_->get_ItemByIndex(0, &first));
  EXPECT_EQ(u"Count", NameOf(first.Get()));
  EXPECT_EQ(u"3", ValueText(first.Get()));
  EXPECT_EQ(u"Alpha", ValueText(Item(collection_.Get(), u"Name").Get()));
  collection_ = nullptr;
  EXPECT_EQ(1, query.refs);
  EXPECT_EQ(1, section.refs);
  EXPECT_EQ(1, table.refs);
}

TEST_F(PropertyCollectionTest, WithoutARegisteredTypeLibraryTheMembersAreStillNamed) {
  // This process has not registered the library's type library: the compiled one stands in.
  DKSPropertyCollection* made = nullptr;
  BStr name(u"Set");
  ASSERT_EQ(S_OK, CKSPropertyCollection::CreateInstance(error_, nullptr, name.Get(), &set_, owner_.AsObject(), &made));
  collection_.Attach(made);
  ComPtr<DKSSafePropertyCollection> safe;
  ASSERT_EQ(S_OK, collection_->get_SafeCollection(&safe));
  for (IDispatch* face : {static_cast<IDispatch*>(collection_.Get()), static_cast<IDispatch*>(safe.Get())}) {
    LPOLESTR member = const_cast<LPOLESTR>(u"Flag");
    DISPID id = 0;
    EXPECT_EQ(S_OK, face->GetIDsOfNames(IID_NULL, &member, 1, 0, &id));
  }
}

TEST_F(PropertyCollectionTest, FillingHappensOnceAndEveryOperationWaitsForIt) {
  auto* raw = new CKSPropertyCollection(nullptr, &set_, static_cast<IInternalKSObject2*>(&owner_));
  ComPtr<DKSPropertyCollection> collection;
  collection.Attach(static_cast<DKSPropertyCollection*>(raw));
  LONG count = 0;
  EXPECT_EQ(E_UNEXPECTED, collection->get_Count(&count));
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(E_UNEXPECTED, container->FindConnectionPoint(IID_IKSPropertyEvents, &point));
  EXPECT_EQ(E_INVALIDARG, raw->Fill(nullptr, ksom_.Get()));
  BStr name(u"Set");
  EXPECT_EQ(S_OK, raw->Fill(name.Get(), ksom_.Get()));
  EXPECT_EQ(E_UNEXPECTED, raw->Fill(name.Get(), ksom_.Get()));
  EXPECT_EQ(S_OK, collection->get_Count(&count));
  EXPECT_EQ(3, count);
}

TEST_F(PropertyCollectionTest, UnexpectedRowsOfTheDefinitionsViewFailTheFillingUntilRetried) {
  struct Case {
    const char* what;
    VARTYPE nameType;
    bool itemsAsDispatch;
  };
  const Case cases[] = {{"a name that is no text", VT_I4, true}, {"a row item that is no object", VT_BSTR, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_.definitions.nameType = c.nameType;
    set_.definitions.itemsAsDispatch = c.itemsAsDispatch;
    auto* raw = new CKSPropertyCollection(nullptr, &set_, static_cast<IInternalKSObject2*>(&owner_));
    ComPtr<DKSPropertyCollection> collection;
    collection.Attach(static_cast<DKSPropertyCollection*>(raw));
    BStr name(u"Set");
    EXPECT_EQ(E_UNEXPECTED, raw->Fill(name.Get(), ksom_.Get()));
    LONG count = 0;
    EXPECT_EQ(E_UNEXPECTED, collection->get_Count(&count));
    // A sink advised on the first attempt stays connected through the retry.
    ComPtr<IConnectionPoint> point = Point(collection.Get());
    ComPtr<ScriptedSink> sink = Sink("a");
    Advise(point.Get(), sink.Get());
    set_.definitions.nameType = VT_BSTR;
    set_.definitions.itemsAsDispatch = true;
    ASSERT_EQ(S_OK, raw->Fill(name.Get(), ksom_.Get()));
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(S_OK, Item(collection.Get(), u"Count")->put_Value(VariantValue(LONG{4}).Get()));
    EXPECT_EQ(1u, sink->owners.size());
  }
}

TEST_F(PropertyCollectionTest, CookiesCountFromZeroAndAreNeverReused) {
  collection_ = Make();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, collection_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> other;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &other));
  EXPECT_FALSE(other);
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  IID iid{};
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(IID_IKSPropertyEvents, iid);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(S_OK, point->GetConnectionPointContainer(&back));
  EXPECT_TRUE(FakeSameObject(back.Get(), collection_.Get()));

  ComPtr<ScriptedSink> a = Sink("a");
  ComPtr<ScriptedSink> b = Sink("b");
  ComPtr<ScriptedSink> c = Sink("c");
  EXPECT_EQ(0u, Advise(point.Get(), a.Get()));
  EXPECT_EQ(1u, Advise(point.Get(), b.Get()));
  ULONG held = KsTestRefCount(static_cast<IKSPropertyEvents*>(a.Get()));
  EXPECT_EQ(S_OK, point->Unadvise(0));
  EXPECT_EQ(held - 1, KsTestRefCount(static_cast<IKSPropertyEvents*>(a.Get())));
  EXPECT_EQ(2u, Advise(point.Get(), c.Get()));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(0));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(7));
  DWORD cookie = 0;
  ComPtr<IDispatch> notASink = KsTestMake<KsTestDispatch>();
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(notASink.Get(), &cookie));
  EXPECT_EQ(E_INVALIDARG, point->Advise(nullptr, &cookie));
}

TEST_F(PropertyCollectionTest, ConnectionsAndTheConnectionPointAreEnumeratedToTheEnd) {
  collection_ = Make();
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  ComPtr<ScriptedSink> a = Sink("a");
  ComPtr<ScriptedSink> b = Sink("b");
  ComPtr<ScriptedSink> c = Sink("c");
  Advise(point.Get(), a.Get());
  Advise(point.Get(), b.Get());
  Advise(point.Get(), c.Get());
  ASSERT_EQ(S_OK, point->Unadvise(0));

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  auto cookies = [](IEnumConnections* e, ULONG want, HRESULT expected) {
    CONNECTDATA data[4] = {};
    ULONG fetched = 99;
    EXPECT_EQ(expected, e->Next(want, data, &fetched));
    std::vector<DWORD> result;
    for (ULONG i = 0; i < fetched; ++i) {
      result.push_back(data[i].dwCookie);
      data[i].pUnk->Release();
    }
    return result;
  };
  EXPECT_EQ((std::vector<DWORD>{1, 2}), cookies(connections.Get(), 4, S_FALSE));
  EXPECT_EQ(std::vector<DWORD>{}, cookies(connections.Get(), 1, S_FALSE));
  EXPECT_EQ(S_OK, connections->Reset());
  EXPECT_EQ(S_OK, connections->Skip(1));
  ComPtr<IEnumConnections> clone;
  ASSERT_EQ(S_OK, connections->Clone(&clone));
  EXPECT_EQ(std::vector<DWORD>{2}, cookies(clone.Get(), 1, S_OK));
  EXPECT_EQ(std::vector<DWORD>{}, cookies(clone.Get(), 1, S_FALSE));
  EXPECT_EQ(std::vector<DWORD>{2}, cookies(connections.Get(), 1, S_OK));  // the source kept its own position
  EXPECT_EQ(S_FALSE, connections->Skip(1));

  // The container's one connection point, once; a loop until S_FALSE ends.
  ComPtr<IEnumConnectionPoints> points;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, collection_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  IConnectionPoint* found[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, points->Next(1, found, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(point.Get(), found[0]);
  found[0]->Release();
  EXPECT_EQ(S_FALSE, points->Next(1, found, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(S_OK, points->Reset());
  EXPECT_EQ(S_FALSE, points->Skip(2));
  ComPtr<IEnumConnectionPoints> pointsClone;
  EXPECT_EQ(E_NOTIMPL, points->Clone(&pointsClone));
}

TEST_F(PropertyCollectionTest, EveryChangeReachesTheAdvisedSinksInOrderUntilUnadvised) {
  collection_ = Make();
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  ComPtr<ScriptedSink> a = Sink("a");
  ComPtr<ScriptedSink> b = Sink("b");
  b->listens = {3};  // only PropertyChanged
  DWORD first = Advise(point.Get(), a.Get());
  Advise(point.Get(), b.Get());
  ComPtr<DKSProperty> count = Item(collection_.Get(), u"Count");
  ASSERT_EQ(S_OK, count->put_Value(VariantValue(u"7").Get()));
  EXPECT_EQ((std::vector<std::string>{"a:changed", "b:changed"}), log_);
  ASSERT_EQ(1u, a->owners.size());
  EXPECT_EQ(owner_.idText, a->owners[0]);
  EXPECT_TRUE(FakeSameObject(a->properties[0], count.Get()));
  EXPECT_EQ(u"7", ValueText(count.Get()));
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(S_OK, count->get_IsModified(&modified));
  EXPECT_EQ(VARIANT_TRUE, modified);
  EXPECT_EQ(u"3", TextOf(owner_.attributes[u"Set.Count"].v));  // the owner itself is not written

  log_.clear();
  ASSERT_EQ(S_OK, point->Unadvise(first));
  ASSERT_EQ(S_OK, count->put_Value(VariantValue(LONG{8}).Get()));
  EXPECT_EQ((std::vector<std::string>{"b:changed"}), log_);
}

TEST_F(PropertyCollectionTest, ASinkThatRefusesAWriteUndoesItAndStopsTheFanOut) {
  collection_ = Make();
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  ComPtr<ScriptedSink> a = Sink("a");
  ComPtr<ScriptedSink> b = Sink("b");
  a->changedResult = KSOM_E_PROPERTYISREADONLY;
  Advise(point.Get(), a.Get());
  Advise(point.Get(), b.Get());
  ComPtr<DKSProperty> count = Item(collection_.Get(), u"Count");
  EXPECT_EQ(KSOM_E_PROPERTYISREADONLY, count->put_Value(VariantValue(u"9").Get()));
  EXPECT_EQ((std::vector<std::string>{"a:changed"}), log_);
  EXPECT_EQ(u"3", ValueText(count.Get()));
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(S_OK, count->get_IsModified(&modified));
  EXPECT_EQ(VARIANT_FALSE, modified);
}

TEST_F(PropertyCollectionTest, TheSafeCollectionAsksBeforeReadsAndReportsThePreviousValue) {
  collection_ = Make();
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  ComPtr<ScriptedSink> a = Sink("a");
  ComPtr<ScriptedSink> b = Sink("b");
  Advise(point.Get(), a.Get());
  Advise(point.Get(), b.Get());
  ComPtr<DKSSafePropertyCollection> safe;
  ASSERT_EQ(S_OK, collection_->get_SafeCollection(&safe));
  LONG count = 0;
  EXPECT_EQ(S_OK, safe->get_Count(&count));
  EXPECT_EQ(3, count);
  VariantValue key(u"count");
  ComPtr<DKSSafeProperty> guarded;
  ASSERT_EQ(S_OK, safe->get_Item(key.Get(), &guarded));
  ComPtr<DKSSafeProperty> byIndex;
  ASSERT_EQ(S_OK, safe->get_ItemByIndex(1, &byIndex));
  EXPECT_EQ(guarded.Get(), byIndex.Get());

  EXPECT_EQ(u"3", ValueText(guarded.Get()));
  EXPECT_EQ((std::vector<std::string>{"a:canread", "b:canread"}), log_);
  log_.clear();
  ASSERT_EQ(S_OK, guarded->put_Value(VariantValue(LONG{8}).Get()));
  EXPECT_EQ((std::vector<std::string>{"a:canread", "b:canread", "a:changed", "b:changed", "a:written",
                                      "b:written"}),
            log_);
  ASSERT_EQ(1u, a->previous.size());
  EXPECT_EQ(u"3", TextOf(a->previous[0].v));
  EXPECT_EQ(u"8", ValueText(Item(collection_.Get(), u"Count").Get()));

  // The first sink that withholds a read decides: the next is not asked, reads and writes are refused.
  log_.clear();
  a->allowRead = VARIANT_FALSE;
  EXPECT_EQ(u"<refused>", ValueText(guarded.Get()));
  EXPECT_EQ(E_ACCESSDENIED, guarded->put_Value(VariantValue(LONG{10}).Get()));
  EXPECT_EQ((std::vector<std::string>{"a:canread", "a:canread"}), log_);
  EXPECT_EQ(u"8", ValueText(Item(collection_.Get(), u"Count").Get()));

  // A sink without the read member does not withhold anything.
  a->listens = {3};
  EXPECT_EQ(u"8", ValueText(guarded.Get()));

  // The guarded collection enumerates the plain values.
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, safe->get__NewEnum(&unknown));
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  VariantValue element;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, items->Next(1, element.Ptr(), &fetched));
  ComPtr<DKSProperty> plain;
  EXPECT_EQ(S_OK, element.Get().pdispVal->QueryInterface(IID_DKSProperty, reinterpret_cast<void**>(&plain)));
  ComPtr<DKSSafeProperty> notGuarded;
  EXPECT_EQ(E_NOINTERFACE,
            element.Get().pdispVal->QueryInterface(IID_DKSSafeProperty, reinterpret_cast<void**>(&notGuarded)));
}

TEST_F(PropertyCollectionTest, TheConnectionPointKeepsTheCollectionAndTheOwnerIsToldOfItsEnd) {
  ComPtr<DKSPropertyCollection> collection = Make();
  ComPtr<IConnectionPoint> point = Point(collection.Get());
  ComPtr<DKSProperty> kept = Item(collection.Get(), u"Count");
  ComPtr<ScriptedSink> sink = Sink("a");
  Advise(point.Get(), sink.Get());
  collection = nullptr;
  EXPECT_TRUE(owner_.released.empty());  // the point still holds it
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, point->GetConnectionPointContainer(&container));
  container = nullptr;
  point = nullptr;
  ASSERT_EQ(1u, owner_.released.size());
  EXPECT_EQ(IID_DKSPropertyCollection, owner_.released[0]);
  EXPECT_EQ(std::vector<std::u16string>{u"Set"}, owner_.releasedNames);  // asked while still whole

  // A value kept longer than its collection is still written, without announcing it anywhere.
  EXPECT_EQ(S_OK, kept->put_Value(VariantValue(LONG{5}).Get()));
  EXPECT_TRUE(log_.empty());
  kept = nullptr;

  // A collection kept quiet does not tell its owner.
  auto* quiet = new CKSPropertyCollection(nullptr, &set_, static_cast<IInternalKSObject2*>(&owner_));
  quiet->SetKeepQuiet(true);
  static_cast<DKSPropertyCollection*>(quiet)->Release();
  EXPECT_EQ(1u, owner_.released.size());
}

TEST_F(PropertyCollectionTest, AddingAndRemovingChangeTheSetsDefinitions) {
  collection_ = Make();
  BStr added(u"Added");
  owner_.attributes[u"Set.Added"] = FakeValue::Long(11);
  ComPtr<DKSProperty> value;
  ASSERT_EQ(S_OK, collection_->Add(added.Get(), 2, &value));
  ASSERT_EQ(1u, set_.made.size());
  EXPECT_EQ(2, set_.made[0]->effectivity);
  EXPECT_EQ(u"11", ValueText(Item(collection_.Get(), u"Added").Get()));
  LONG count = 0;
  EXPECT_EQ(S_OK, collection_->get_Count(&count));
  EXPECT_EQ(4, count);

  owner_.stateFlags = 0x01;
  ComPtr<DKSProperty> refused;
  EXPECT_EQ(KSOM_E_OBJECTISREADONLY, collection_->Add(added.Get(), 0, &refused));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Owner"));
  EXPECT_EQ(1u, set_.made.size());
  owner_.stateFlags = 0;

  // Removing a value deletes its definition from the set; the set's refusal keeps it.
  ComPtr<DKSProperty> name = Item(collection_.Get(), u"Name");
  set_.definitions.removeResult = KSOM_E_PROPERTYISREADONLY;
  EXPECT_EQ(KSOM_E_PROPERTYISREADONLY, collection_->Remove(name.Get()));
  EXPECT_EQ(S_OK, collection_->get_Count(&count));
  EXPECT_EQ(4, count);
  set_.definitions.removeResult = S_OK;
  EXPECT_EQ(S_OK, collection_->Remove(name.Get()));
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Name"}), set_.definitions.removed);
  EXPECT_EQ(S_OK, collection_->get_Count(&count));
  EXPECT_EQ(3, count);

  // A value of another collection is added under its own name.
  ComPtr<DKSPropertyCollection> other = Make();
  EXPECT_EQ(S_OK, collection_->AddExisting(name.Get()));
  EXPECT_EQ(u"Alpha", ValueText(Item(collection_.Get(), u"Name").Get()));
}

// What the foundation's forwarding sink receives from the connection point.
class ForwardTarget : public CvObjectRoot, public IKSPropertyEvents {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<ForwardTarget, IKSPropertyEvents>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT PropertyWritten(IDispatch*, VARIANT* old) override {
    events.push_back(u"written " + TextOf(*old));
    return S_OK;
  }
  HRESULT CanReadProperty(IDispatch*, VARIANT_BOOL* allowed) override {
    events.push_back(u"canread");
    *allowed = allow;
    return S_OK;
  }
  HRESULT PropertyChanged(BSTR owner, IDispatch* property) override {
    ComPtr<DKSProperty> value;
    property->QueryInterface(IID_DKSProperty, reinterpret_cast<void**>(&value));
    events.push_back(u"changed " + std::u16string(owner) + u" " + (value ? ValueText(value.Get()) : u"?"));
    return S_OK;
  }
  std::vector<std::u16string> events;
  VARIANT_BOOL allow = VARIANT_TRUE;
};

TEST_F(PropertyCollectionTest, TheFoundationsForwardingSinkIsReachedThroughItsStandardDispatch) {
  // With the library's type library registered, a sink of the library is called through its own dispatch.
  ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
  collection_ = Make();
  ComPtr<ForwardTarget> target = KsTestMake<ForwardTarget>();
  ComPtr<IKSPropertyEvents> sink;
  ASSERT_EQ(S_OK, CKSPropertyEventSink::CreateInstance(error_, target.Get(), &sink));
  ComPtr<IConnectionPoint> point = Point(collection_.Get());
  DWORD cookie = 99;
  ASSERT_EQ(S_OK, point->Advise(sink.Get(), &cookie));
  ComPtr<DKSSafePropertyCollection> safe;
  ASSERT_EQ(S_OK, collection_->get_SafeCollection(&safe));
  VariantValue key(u"Count");
  ComPtr<DKSSafeProperty> guarded;
  ASSERT_EQ(S_OK, safe->get_Item(key.Get(), &guarded));
  ASSERT_EQ(S_OK, guarded->put_Value(VariantValue(LONG{6}).Get()));
  EXPECT_EQ((std::vector<std::u16string>{u"canread", u"changed " + owner_.idText + u" 6", u"written 3"}),
            target->events);
  target->allow = VARIANT_FALSE;
  EXPECT_EQ(u"<refused>", ValueText(guarded.Get()));
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

}  // namespace
