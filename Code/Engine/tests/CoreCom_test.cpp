// The COM faces of the storage core: transaction and services, items, the link and attribute enumerators and
// the moment and ID services, driven through their interfaces as the object layer calls them.
#include "DataServer.h"
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/Module.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

GUID Id(uint32_t n) {
  GUID g{};
  g.Data1 = n;
  g.Data4[0] = 0x77;
  return g;
}

const GUID kRole = Id(900);
const GUID kCtx[] = {Id(800), Id(801)};

std::u16string LastErrorText() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BStr text;
  info->GetDescription(&text);
  return text.Get() ? std::u16string(text.Get()) : u"";
}

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

class CoreComTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, OpenTestStore(GetParam(), root_.path() + "/com.db", &store_));
    locksBefore_ = CvModuleLockCount();
    Begin();
  }
  void TearDown() override {
    cis_ = nullptr;
    transaction_ = nullptr;
    EXPECT_EQ(locksBefore_, CvModuleLockCount()) << "an engine object was leaked";
  }
  void Begin(const Moment* moment = nullptr) {
    cis_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(Open(moment, transaction_, cis_));
  }
  // A new transaction of the store and its item service.
  void Open(const Moment* moment, ComPtr<IKSTransaction>& transaction, ComPtr<IKSCompoundItemService>& items) {
    std::unique_ptr<StoreTransaction> t;
    ASSERT_EQ(S_OK, store_->Begin(moment, {}, &t));
    ComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, EngineWrapTransaction(std::move(t), "", &object));
    ASSERT_EQ(S_OK, object.As(&transaction));
    ComPtr<IKSServiceProvider> provider;
    ASSERT_EQ(S_OK, object.As(&provider));
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, provider->GetService(IID_IKSCompoundItemService, &service));
    ASSERT_EQ(S_OK, service.As(&items));
  }
  ComPtr<IKSItem> Create(uint32_t n) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, cis_->CreateItem(Id(n), Id(1), &item));
    return item;
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> cis_;
  LONG locksBefore_ = 0;
};

TEST_P(CoreComTest, ServicesOfTheTransaction) {
  ComPtr<IKSServiceProvider> provider;
  ASSERT_EQ(S_OK, transaction_.As(&provider));
  ComPtr<IUnknown> again, ids, none;
  ASSERT_EQ(S_OK, provider->GetService(IID_IKSCompoundItemService, &again));
  ComPtr<IUnknown> cisIdentity;
  cis_.As(&cisIdentity);
  EXPECT_EQ(cisIdentity.Get(), again.Get()) << "one item service per transaction";
  ASSERT_EQ(S_OK, provider->GetService(IID_IKSIdService, &ids));
  EXPECT_EQ(E_NOINTERFACE, provider->GetService(Id(12345), &none));
  EXPECT_EQ(nullptr, none.Get());

  ComPtr<IKSIdService> idService;
  ASSERT_EQ(S_OK, ids.As(&idService));
  GUID a{}, b{};
  ASSERT_EQ(S_OK, idService->NewId(&a));
  ASSERT_EQ(S_OK, idService->NewId(&b));
  EXPECT_NE(a, b);
  ULONG v1 = 0, v2 = 0;
  BStr name(u"{04750734-ED4F-21D0-B37E-000000000000}");
  ASSERT_EQ(S_OK, idService->NextCounterValue(nullptr, name, &v1));
  ASSERT_EQ(S_OK, cis_->NextCounter(nullptr, name, &v2));
  EXPECT_EQ(v1 + 1, v2) << "both services reach the same counters";
  ULONG unique = 0;
  ASSERT_EQ(S_OK, cis_->NextUniqueCounter(nullptr, name, &unique));
  EXPECT_GT(unique, v2) << "a number for a name comes after those handed out";
}

// Every object of the engine says that its failures carry error information, so that a caller that takes the
// reason over only from objects that say so (the object layer) keeps the engine's text: the SQLite result, the
// path of a full disk. One failure is read back as such a caller reads it.
TEST_P(CoreComTest, EveryObjectSaysItsFailuresCarryTheirReason) {
  ComPtr<IKSServiceProvider> provider;
  ASSERT_EQ(S_OK, transaction_.As(&provider));
  ComPtr<IUnknown> ids, streams, copies, query, dataServer;
  ASSERT_EQ(S_OK, provider->GetService(IID_IKSIdService, &ids));
  ASSERT_EQ(S_OK, provider->GetService({0x164E69E1, 0x45D2, 0x11D3, {0xBB, 0xFD, 0x00, 0x80, 0x48, 0xC2, 0xA9, 0xC2}},
                                       &streams));
  ASSERT_EQ(S_OK, transaction_->QueryInterface(IID_IKSItemCopyService, reinterpret_cast<void**>(&copies)));
  ASSERT_EQ(S_OK, cis_->CreateQuery(0, 1, 0, 0, &query));
  ASSERT_EQ(S_OK, DataServerCreate(nullptr, IID_IUnknown, reinterpret_cast<void**>(&dataServer)));
  ComPtr<IKSItem> parent = Create(40);
  Create(41);
  ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(41), kRole, 0, 0, nullptr, 7));
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(S_OK, parent->EnumChildren(nullptr, 1, 1, 0, nullptr, &links));
  ComPtr<IEnumKSAttribute> attributes;
  ASSERT_EQ(S_OK, parent->EnumAttributes(1, const_cast<GUID*>(kCtx), 0, &attributes));
  const struct {
    const char* name;
    IUnknown* object;
  } objects[] = {{"transaction", transaction_.Get()}, {"item service", cis_.Get()}, {"ID service", ids.Get()},
                 {"stream service", streams.Get()},   {"copy service", copies.Get()}, {"query", query.Get()},
                 {"data server", dataServer.Get()},   {"item", parent.Get()},       {"links", links.Get()},
                 {"attributes", attributes.Get()}};
  for (const auto& o : objects) {
    SCOPED_TRACE(o.name);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK, o.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IUnknown));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(Id(12345)));
    ComPtr<IUnknown> identity, again;
    ASSERT_EQ(S_OK, o.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    ASSERT_EQ(S_OK, support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(identity.Get(), again.Get());
  }
  GUID found{};
  EXPECT_EQ(KSCI_E_NOOBJECT, parent->UniqueParent(nullptr, 1, 1, 0, nullptr, &found));
  EXPECT_EQ(u"No such linked item exists.", LastErrorText());
}

// A reset shows at once in its own transaction, through both services, and the counter goes on from it.
TEST_P(CoreComTest, CounterResetShowsInItsOwnTransaction) {
  ComPtr<IKSServiceProvider> provider;
  ASSERT_EQ(S_OK, transaction_.As(&provider));
  ComPtr<IUnknown> ids;
  ASSERT_EQ(S_OK, provider->GetService(IID_IKSIdService, &ids));
  ComPtr<IKSIdService> idService;
  ASSERT_EQ(S_OK, ids.As(&idService));
  BStr name(u"Nummer");
  ULONG v = 0;
  for (int n = 0; n < 5; ++n) ASSERT_EQ(S_OK, cis_->NextCounter(nullptr, name, &v));
  ASSERT_EQ(S_OK, cis_->ResetCounter(nullptr, name, 42));
  ASSERT_EQ(S_OK, cis_->GetCounter(nullptr, name, &v));
  EXPECT_EQ(42u, v);
  ASSERT_EQ(S_OK, idService->GetCounter(nullptr, name, &v));
  EXPECT_EQ(42u, v);
  ASSERT_EQ(S_OK, idService->NextCounterValue(nullptr, name, &v));
  EXPECT_EQ(43u, v);
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  ASSERT_EQ(S_OK, cis_->NextCounter(nullptr, name, &v));
  EXPECT_EQ(44u, v) << "the commit keeps the value counted on from the reset";
}

TEST_P(CoreComTest, AttributesThroughVariants) {
  ComPtr<IKSItem> item = Create(10);
  BStr name(u"Set._Name"), other(u"SET._NAME");
  VARIANT value = I4(42), out;
  VariantInit(&out);
  ASSERT_EQ(S_OK, item->SetAttribute(name, 1, 1, const_cast<GUID*>(kCtx), value));
  ASSERT_EQ(S_OK, item->GetAttribute(other, 2, const_cast<GUID*>(kCtx), &out));
  EXPECT_EQ(VT_I4, out.vt);
  EXPECT_EQ(42, out.lVal);
  ASSERT_EQ(S_OK, item->GetAttribute(name, 0, nullptr, &out));
  EXPECT_EQ(VT_NULL, out.vt) << "the value belongs to the first level only";

  ComPtr<IEnumKSAttribute> e;
  ASSERT_EQ(S_OK, item->EnumAttributes(1, const_cast<GUID*>(kCtx), 0, &e));
  KSATTRIBUTE records[2];
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, e->Next(2, records, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(std::u16string(u"Set._Name"), records[0].name);
  EXPECT_EQ(42, records[0].value.lVal);
  EXPECT_EQ(1.0, records[0].mode);
  EXPECT_EQ(kCtx[0], records[0].context);
  CoTaskMemFree(records[0].name);
  VariantClear(&records[0].value);

  DATE written = 0, moment = 0;
  ComPtr<IKSMomentService> moments;
  ASSERT_EQ(S_OK, cis_.As(&moments));
  ASSERT_EQ(S_OK, moments->GetMoments(nullptr, &moment));
  ASSERT_EQ(S_OK, item->WriteMoment(name, 1, const_cast<GUID*>(kCtx), &written));
  EXPECT_EQ(moment, written);

  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  EXPECT_EQ(S_OK, item->SetAttribute(name, 0, 1, const_cast<GUID*>(kCtx), null));
  EXPECT_EQ(KSCI_E_NOATTRIBUTE, item->SetAttribute(name, 0, 1, const_cast<GUID*>(kCtx), null));
  EXPECT_FALSE(LastErrorText().empty());
  EXPECT_EQ(E_INVALIDARG, item->SetAttribute(BStr(u"*class%._X"), 0, 0, nullptr, value));
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  EXPECT_EQ(E_INVALIDARG, item->SetAttribute(name, 0, 0, nullptr, object));
}

TEST_P(CoreComTest, LinkLookupsAndEnumerators) {
  ComPtr<IKSItem> parent = Create(20);
  for (uint32_t n = 21; n <= 25; ++n) {
    Create(n);
    ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(n), kRole, 0xFFFF, 0, nullptr, 7));
    VARIANT v = I4(n == 25 ? 23 : n);
    ComPtr<IKSItem> child;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(n), &child));
    ASSERT_EQ(S_OK, child->SetAttribute(BStr(u"_K"), 0, 0, nullptr, v));
  }
  EXPECT_EQ(KSCI_E_LINKALREADYEXISTS, parent->AddLink(nullptr, Id(21), kRole, 0, 0, nullptr, 7));

  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(S_OK, parent->EnumChildren(nullptr, 1, 1, 0, nullptr, &links));
  KSLINK batch[3];
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, links->Next(3, batch, &fetched));
  EXPECT_EQ(Id(21), batch[0].childId);
  EXPECT_EQ(Id(20), batch[0].parentId);
  EXPECT_EQ(0xFFFFu, batch[0].word);
  ComPtr<IEnumKSLINK> clone;
  ASSERT_EQ(S_OK, links->Clone(&clone));
  EXPECT_EQ(S_FALSE, links->Skip(5));
  ASSERT_EQ(S_FALSE, clone->Next(3, batch, &fetched));
  EXPECT_EQ(2u, fetched) << "a clone keeps its own position";
  EXPECT_EQ(Id(24), batch[0].childId);

  LONG count = 0;
  ASSERT_EQ(S_OK, parent->CountChildLinks(const_cast<GUID*>(&kRole), 1, 1, 0, nullptr, &count));
  EXPECT_EQ(5, count);
  GUID found{};
  ComPtr<IKSItem> child;
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(22), &child));
  EXPECT_EQ(S_OK, child->UniqueParent(nullptr, 1, 1, 0, nullptr, &found));
  EXPECT_EQ(Id(20), found);
  EXPECT_EQ(KSCI_E_NOOBJECT, parent->UniqueParent(nullptr, 1, 1, 0, nullptr, &found));
  EXPECT_EQ(E_KSCI_NOTUNIQUE, parent->UniqueChild(nullptr, 1, 1, 0, nullptr, &found));
  LONG removable = 0;
  EXPECT_EQ(S_OK, parent->CanRemoveLink(nullptr, Id(22), kRole, 0, 0, nullptr, &removable));
  EXPECT_EQ(0xFFFF, removable);
  EXPECT_EQ(KSCI_E_LINKNOTFOUND, parent->CanRemoveLink(nullptr, Id(99), kRole, 0, 0, nullptr, &removable));

  struct Case {
    LONG value;
    HRESULT hr;
    GUID id;
    LONG matching;
  } cases[] = {{22, S_OK, Id(22), 1}, {23, KSCI_E_VALUENOTUNIQUE, Id(23), 2}, {77, S_OK, GUID{}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.hr, parent->FindChildByValue(nullptr, BStr(u"_k"), I4(c.value), 0, 0, nullptr, &found));
    EXPECT_EQ(c.id, found);
    EXPECT_EQ(c.hr, parent->FindByClassValue(Id(1), BStr(u"_K"), I4(c.value), &found));
    EXPECT_EQ(c.id, found);
    LONG live = -1, all = -1;
    EXPECT_EQ(S_OK, parent->CountChildrenByValue(nullptr, BStr(u"_K"), I4(c.value), 0, nullptr, &live, &all));
    EXPECT_EQ(c.matching, live);
    EXPECT_EQ(c.matching, all);
  }

  ASSERT_EQ(S_OK, parent->DeleteLink(Id(21), nullptr, kRole, 0, 0, nullptr, 7));
  EXPECT_EQ(KSCI_E_LINKNOTFOUND, parent->DeleteLink(Id(99), nullptr, kRole, 0, 0, nullptr, 7));
  ASSERT_EQ(S_OK, parent->EnumChildren(nullptr, 1, 0, 0, nullptr, &links));
  KSLINK all[8];
  ASSERT_EQ(S_FALSE, links->Next(8, all, &fetched));
  ASSERT_EQ(5u, fetched);
  EXPECT_EQ(Id(21), all[0].childId);
  EXPECT_NE(0.0, all[0].deleted) << "flag 0 hands out the ended link with its deletion date";
}

VARIANT Text(const char16_t* text) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(text);
  return x;
}

// Values changed after a lookup has read the pending rows are found as they are now: a text renamed, a text
// replaced by a number, a new child given a name another child had. Each lookup runs twice (the second reads
// what the first may have prepared).
TEST_P(CoreComTest, TextLookupsFollowPendingValuesChangedAfterALookup) {
  ComPtr<IKSItem> parent = Create(30);
  auto name = [&](uint32_t id, VARIANT value) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(id), &item));
    EXPECT_EQ(S_OK, item->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
    VariantClear(&value);
  };
  for (uint32_t id : {31u, 32u, 33u}) {
    ComPtr<IKSItem> made = Create(id);
    ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(id), kRole, 0xFFFF, 0, nullptr, 7));
  }
  name(31, Text(u"Drawing 1"));
  name(32, Text(u"Drawing 2"));
  name(33, Text(u"Drawing 3"));
  struct Case {
    const char16_t* name;
    GUID id;
  };
  auto check = [&](const char* state, std::initializer_list<Case> cases) {
    SCOPED_TRACE(state);
    ComPtr<IKSItem> reader;  // of the transaction open now
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(30), &reader));
    for (int twice = 0; twice < 2; ++twice) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
        GUID found{};
        VARIANT value = Text(c.name);
        EXPECT_EQ(S_OK, reader->FindChildByValue(const_cast<GUID*>(&kRole), BStr(u"_NAME"), value, 0, 0, nullptr,
                                                 &found));
        EXPECT_EQ(c.id, found);
        VariantClear(&value);
      }
    }
  };
  check("written", {{u"drawing 1", Id(31)}, {u"Drawing 2", Id(32)}, {u"Drawing 3", Id(33)}});
  name(31, Text(u"Renamed"));
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 7;
  name(32, number);
  ComPtr<IKSItem> late = Create(34);
  ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(34), kRole, 0xFFFF, 0, nullptr, 7));
  name(34, Text(u"Drawing 1"));
  check("changed", {{u"Drawing 1", Id(34)}, {u"RENAMED", Id(31)}, {u"Drawing 2", GUID{}}, {u"7", Id(32)},
                    {u"Drawing 3", Id(33)}});
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  check("committed", {{u"Drawing 1", Id(34)}, {u"RENAMED", Id(31)}, {u"Drawing 2", GUID{}}, {u"7", Id(32)},
                      {u"Drawing 3", Id(33)}});
}

// A child found by a text value is found alike while its rows are pending, once they overflow into the spill and
// once committed: with case ignored (also for the two other letters that compare equal to ASCII ones, U+0130 and
// U+212A, and beyond ASCII), never among other items or versions, and several equal values are not unique. A
// version is found below its child with its text exactly as stored.
TEST_P(CoreComTest, TextLookupsFindChildrenAndVersionsInEveryState) {
  const GUID kVersionRole = Id(950);
  const struct {
    uint32_t id;
    const char16_t* name;
    bool child;
  } items[] = {{31, u"Drawing 1", true}, {32, u"DRAW\u0130NG 2", true}, {33, u"\u212Ait", true},
               {34, u"\u00C4rger", true}, {35, u"Twin", true},        {36, u"twin", true},
               {37, u"Loose", false},      {39, u"Older", false}};
  const struct {
    const char16_t* name;
    HRESULT hr;
    GUID id;
  } children[] = {{u"drawing 1", S_OK, Id(31)}, {u"Drawing 2", S_OK, Id(32)},  {u"KIT", S_OK, Id(33)},
                  {u"\u00E4RGER", S_OK, Id(34)}, {u"TWIN", KSCI_E_VALUENOTUNIQUE, Id(35)},
                  {u"Loose", S_OK, GUID{}},     {u"Older", S_OK, GUID{}},     {u"Drawing", S_OK, GUID{}}};
  const struct {
    const char16_t* name;
    GUID id;
    LONG matches;
  } versions[] = {{u"Older", Id(39), 1}, {u"older", GUID{}, 0}, {u"Drawing 1", GUID{}, 0}};
  auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    ComPtr<IKSItem> parent;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(30), &parent));
    for (const auto& c : children) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
      GUID found{};
      VARIANT value = Text(c.name);
      EXPECT_EQ(c.hr, parent->FindChildByValue(const_cast<GUID*>(&kRole), BStr(u"_NAME"), value, 0, 0, nullptr, &found));
      EXPECT_EQ(c.id, found);
      VariantClear(&value);
    }
    for (const auto& v : versions) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(v.name)));
      GUID found = Id(1);
      LONG matches = -1;
      VARIANT value = Text(v.name);
      EXPECT_EQ(S_OK, parent->FindVersionByValue(nullptr, kVersionRole, BStr(u"_NAME"), value, 0, nullptr, &found,
                                                 &matches));
      EXPECT_EQ(v.id, found);
      EXPECT_EQ(v.matches, matches);
      VariantClear(&value);
    }
  };
  ComPtr<IKSItem> parent = Create(30);
  for (const auto& item : items) {
    ComPtr<IKSItem> made = Create(item.id);
    VARIANT value = Text(item.name);
    ASSERT_EQ(S_OK, made->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
    VariantClear(&value);
    if (item.child) { ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(item.id), kRole, 0xFFFF, 0, nullptr, 7)); }
  }
  ComPtr<IKSItem> holder;
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(31), &holder));
  ASSERT_EQ(S_OK, holder->AddLink(nullptr, Id(39), kVersionRole, 0xFFFF, 0, nullptr, 7));
  check("pending");
  struct SpillBoundBack {
    ~SpillBoundBack() { StoreSetSpillRows(0); }
  } back;
  StoreSetSpillRows(1);  // what is written from here on moves into the spill at once
  ComPtr<IKSItem> filler = Create(40);
  VARIANT value = Text(u"filler");
  EXPECT_EQ(S_OK, filler->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
  VariantClear(&value);
  check("spilled");
  StoreSetSpillRows(0);  // the commit writes as always
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  check("committed");
}

// A lookup by text that found nothing is asked again after another transaction of the process has committed a
// child (and a version) with that text under the same parent: the item seen before finds both now.
TEST_P(CoreComTest, TextLookupsSeeWhatTheProcessCommittedSinceTheLastOne) {
  const GUID kVersionRole = Id(951);
  Create(70);
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  ComPtr<IKSItem> parent;
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(70), &parent));
  auto lookup = [&](GUID* child, GUID* version, LONG* matches) {
    VARIANT value = Text(u"Later");
    EXPECT_EQ(S_OK, parent->FindChildByValue(const_cast<GUID*>(&kRole), BStr(u"_NAME"), value, 0, 0, nullptr, child));
    EXPECT_EQ(S_OK, parent->FindVersionByValue(nullptr, kVersionRole, BStr(u"_NAME"), value, 0, nullptr, version,
                                               matches));
    VariantClear(&value);
  };
  GUID child = Id(1), version = Id(1);
  LONG matches = -1;
  lookup(&child, &version, &matches);
  EXPECT_EQ(GUID{}, child);
  EXPECT_EQ(GUID{}, version);
  {
    ComPtr<IKSTransaction> other;
    ComPtr<IKSCompoundItemService> items;
    ASSERT_NO_FATAL_FAILURE(Open(nullptr, other, items));
    ComPtr<IKSItem> otherParent, made, held;
    ASSERT_EQ(S_OK, items->OpenItem(Id(70), &otherParent));
    ASSERT_EQ(S_OK, items->CreateItem(Id(71), Id(1), &made));
    ASSERT_EQ(S_OK, items->CreateItem(Id(72), Id(1), &held));
    VARIANT value = Text(u"Later");
    ASSERT_EQ(S_OK, made->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
    ASSERT_EQ(S_OK, held->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
    VariantClear(&value);
    ASSERT_EQ(S_OK, otherParent->AddLink(nullptr, Id(71), kRole, 0xFFFF, 0, nullptr, 7));
    ASSERT_EQ(S_OK, made->AddLink(nullptr, Id(72), kVersionRole, 0xFFFF, 0, nullptr, 7));
    ASSERT_EQ(S_OK, other->Commit());
  }
  lookup(&child, &version, &matches);
  EXPECT_EQ(Id(71), child);
  EXPECT_EQ(Id(72), version);
  EXPECT_EQ(1, matches);
}

// A lookup among pending rows follows what the rows hold now: a name rewritten is found by its new text only, a
// name deleted or written at another level only is not found, a number equals its text as committed rows do, and
// an item's rows of another name never count. Every answer is the same before and
// after the commit.
TEST_P(CoreComTest, TextLookupsFollowRewrittenPendingRows) {
  const GUID kLevel = Id(990);
  const struct {
    const char16_t* name;
    HRESULT hr;
    GUID id;
  } lookups[] = {{u"alpha", S_OK, GUID{}},       {u"BETA", S_OK, Id(61)},  {u"Gamma", S_OK, GUID{}},
                 {u"Delta", S_OK, GUID{}},       {u"Other", S_OK, GUID{}}, {u"Twice", KSCI_E_VALUENOTUNIQUE, Id(65)},
                 {u"twice ", S_OK, GUID{}},      {u"7", S_OK, Id(64)}};
  ComPtr<IKSItem> parent = Create(60);
  auto set = [&](uint32_t id, const char16_t* name, const VARIANT& value, const GUID* level = nullptr) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(id), &item));
    ASSERT_EQ(S_OK, item->SetAttribute(BStr(name), 0, level ? 1 : 0, const_cast<GUID*>(level), value));
  };
  for (uint32_t id = 61; id <= 67; ++id) {
    Create(id);
    ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(id), kRole, 0xFFFF, 0, nullptr, 7));
  }
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  const struct {
    uint32_t id;
    const char16_t* attribute;
    const char16_t* text;  // null: the value below
    LONG number;
  } writes[] = {{61, u"_NAME", u"Alpha", 0}, {61, u"_NAME", u"Beta", 0},   {62, u"_NAME", u"Gamma", 0},
                {63, u"_OTHER", u"Other", 0}, {64, u"_NAME", nullptr, 7}, {65, u"_NAME", u"Twice", 0},
                {66, u"_NAME", u"twice", 0}};
  for (const auto& w : writes) {
    VARIANT value = w.text ? Text(w.text) : I4(w.number);
    ASSERT_NO_FATAL_FAILURE(set(w.id, w.attribute, value));
    VariantClear(&value);
  }
  ASSERT_NO_FATAL_FAILURE(set(62, u"_NAME", null));  // "Gamma" deleted
  VARIANT delta = Text(u"Delta");
  ASSERT_NO_FATAL_FAILURE(set(67, u"_NAME", delta, &kLevel));  // at another level only
  VariantClear(&delta);
  auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    ComPtr<IKSItem> from;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(60), &from));
    for (size_t i = 0; i < std::size(lookups); ++i) {
      const auto& c = lookups[i];
      SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
      GUID found{};
      VARIANT value = Text(c.name);
      const HRESULT hr = from->FindChildByValue(const_cast<GUID*>(&kRole), BStr(u"_NAME"), value, 0, 0, nullptr, &found);
      VariantClear(&value);
      EXPECT_EQ(c.hr, hr);
      EXPECT_EQ(c.id, found);
    }
  };
  check("pending");
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  check("committed");
}

// The texts of the children that begin with a prefix, as a unique name is made from them: found alike while
// pending, spilled and committed; with case ignored as the lookups ignore it (also U+0130 and U+212A for "i" and
// "k", and beyond ASCII); a prefix with the pattern characters of LIKE and GLOB taken as it is; never a value of
// another item or of another type; an empty prefix gives every child's text.
TEST_P(CoreComTest, ChildTextsByPrefixComeFromEveryState) {
  const struct {
    uint32_t id;
    const char16_t* name;
    bool child;
  } items[] = {{51, u"Drawing", true},        {52, u"drawing (2)", true},   {53, u"DRAW\u0130NG (3)", true},
               {54, u"Drawings", true},       {55, u"Drawing loose", false}, {56, u"\u212Ait 1", true},
               {57, u"Kit 2", true},          {58, u"100%_done", true},     {59, u"100%xdone", true},
               {60, u"a*b?[c]", true},        {61, u"a*bx[c]", true},       {62, u"\u00C4rger", true},
               {63, u"\u00E4rger 2", true},   {64, u"Dr", true}};
  const struct {
    const char16_t* prefix;
    std::vector<std::u16string> texts;
  } cases[] = {
      {u"drawing", {u"Drawing", u"drawing (2)", u"DRAW\u0130NG (3)", u"Drawings"}},
      {u"DRAWING (", {u"drawing (2)", u"DRAW\u0130NG (3)"}},
      {u"kIT", {u"\u212Ait 1", u"Kit 2"}},
      {u"100%_", {u"100%_done"}},
      {u"a*b?", {u"a*b?[c]"}},
      {u"\u00E4RGER", {u"\u00C4rger", u"\u00E4rger 2"}},
      {u"Nothing", {}},
      {u"", {u"Drawing", u"drawing (2)", u"DRAW\u0130NG (3)", u"Drawings", u"\u212Ait 1", u"Kit 2", u"100%_done",
             u"100%xdone", u"a*b?[c]", u"a*bx[c]", u"\u00C4rger", u"\u00E4rger 2", u"Dr"}},
  };
  auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    ComPtr<IKSItem> parent;
    ASSERT_EQ(S_OK, cis_->OpenItem(Id(50), &parent));
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(c.prefix)));
      VARIANT values;
      ASSERT_EQ(S_OK, parent->FindChildValuesByPrefix(const_cast<GUID*>(&kRole), BStr(u"_NAME"), BStr(c.prefix), 0,
                                                      nullptr, &values));
      ASSERT_EQ(VT_ARRAY | VT_BSTR, values.vt);
      std::vector<std::u16string> got;
      for (ULONG i = 0; i < values.parray->rgsabound[0].cElements; ++i) {
        got.emplace_back(static_cast<BSTR*>(values.parray->pvData)[i]);
      }
      VariantClear(&values);
      std::vector<std::u16string> expected = c.texts;
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, got);
    }
  };
  ComPtr<IKSItem> parent = Create(50);
  for (const auto& item : items) {
    ComPtr<IKSItem> made = Create(item.id);
    VARIANT value = Text(item.name);
    ASSERT_EQ(S_OK, made->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
    VariantClear(&value);
    if (item.child) { ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(item.id), kRole, 0xFFFF, 0, nullptr, 7)); }
  }
  ComPtr<IKSItem> numbered = Create(65);  // a child whose value is no text
  ASSERT_EQ(S_OK, numbered->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, I4(100)));
  ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(65), kRole, 0xFFFF, 0, nullptr, 7));
  check("pending");
  struct SpillBoundBack {
    ~SpillBoundBack() { StoreSetSpillRows(0); }
  } back;
  StoreSetSpillRows(1);
  ComPtr<IKSItem> filler = Create(66);
  VARIANT value = Text(u"filler");
  EXPECT_EQ(S_OK, filler->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
  VariantClear(&value);
  check("spilled");
  StoreSetSpillRows(0);
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  check("committed");
  // A renamed child is found by its new name only, once committed too.
  ComPtr<IKSItem> renamed;
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(64), &renamed));
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(50), &parent));
  value = Text(u"Other");
  ASSERT_EQ(S_OK, renamed->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
  VariantClear(&value);
  VARIANT values;
  ASSERT_EQ(S_OK, parent->FindChildValuesByPrefix(const_cast<GUID*>(&kRole), BStr(u"_NAME"), BStr(u"DR"), 0, nullptr,
                                                  &values));
  EXPECT_EQ(4u, values.parray->rgsabound[0].cElements);  // the four "Drawing" names, "Dr" gone
  VariantClear(&values);
  // Without levels only the live children's context-free names count, in a transaction without changes too: not
  // a child whose link ended, nor one named at a context level only.
  ComPtr<IKSItem> ended = Create(67), levelled = Create(68);
  GUID level = Id(69);
  value = Text(u"Drawing ended");
  ASSERT_EQ(S_OK, ended->SetAttribute(BStr(u"_NAME"), 0, 0, nullptr, value));
  VariantClear(&value);
  value = Text(u"Drawing levelled");
  ASSERT_EQ(S_OK, levelled->SetAttribute(BStr(u"_NAME"), 0, 1, &level, value));
  VariantClear(&value);
  for (uint32_t n : {67u, 68u}) ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(n), kRole, 0xFFFF, 0, nullptr, 7));
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(50), &parent));
  ASSERT_EQ(S_OK, parent->DeleteLink(Id(67), nullptr, kRole, 0, 0, nullptr, 7));
  ASSERT_EQ(S_OK, transaction_->Commit());
  Begin();
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(50), &parent));
  ASSERT_EQ(S_OK, parent->FindChildValuesByPrefix(const_cast<GUID*>(&kRole), BStr(u"_NAME"), BStr(u"drawing"), 0,
                                                  nullptr, &values));
  std::vector<std::u16string> got;
  for (ULONG i = 0; i < values.parray->rgsabound[0].cElements; ++i) {
    got.emplace_back(static_cast<BSTR*>(values.parray->pvData)[i]);
  }
  VariantClear(&values);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::u16string>{u"DRAW\u0130NG (3)", u"Drawing", u"Drawings", u"drawing (2)"}));
}

TEST_P(CoreComTest, StateLocksAndMoments) {
  ComPtr<IKSItem> item = Create(30);
  ASSERT_EQ(S_OK, item->SetState(0x310));
  EXPECT_EQ(S_OK, item->Lock(0, 0, 0));
  EXPECT_EQ(E_KSCI_LOCKED, item->Lock(0, 0, 0));
  EXPECT_FALSE(LastErrorText().empty());
  ASSERT_EQ(S_OK, transaction_->Commit());
  const Moment committed = store_->LastMoment();

  Begin(&committed);
  ComPtr<IKSMomentService> moments;
  ASSERT_EQ(S_OK, cis_.As(&moments));
  LONG present = 1;
  DATE shown = 0;
  ASSERT_EQ(S_OK, moments->IsPresent(&present));
  EXPECT_EQ(0, present);
  ASSERT_EQ(S_OK, moments->GetMoments(&shown, nullptr));
  EXPECT_EQ(committed, shown);
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(30), &item));
  USHORT state = 0;
  LONG locked = 0;
  ASSERT_EQ(S_OK, item->GetState(&state));
  ASSERT_EQ(S_OK, item->IsLocked(&locked, 0, 0));
  EXPECT_EQ(0x310, state);
  EXPECT_EQ(1, locked);
  EXPECT_EQ(E_ACCESSDENIED, item->SetState(0));
  EXPECT_EQ(KSCI_E_NOOBJECT, cis_->OpenItem(Id(31), &item));
  EXPECT_EQ(nullptr, item.Get());
}

// A class change keeps the item's state, values and links, shows the former class at an earlier moment, is dropped by an abort and refused in history mode.
TEST_P(CoreComTest, ClassChangeKeepsTheItemAndHistoryKeepsTheFormerClass) {
  ComPtr<IKSItem> item = Create(60);
  ComPtr<IKSItem> child = Create(61);
  ASSERT_EQ(S_OK, item->SetState(0x310));
  VARIANT value = I4(7);
  ASSERT_EQ(S_OK, item->SetAttribute(BStr(u"_N"), 0, 0, nullptr, value));
  ASSERT_EQ(S_OK, item->AddLink(nullptr, Id(61), kRole, 0xFFFF, 0, nullptr, 7));
  ASSERT_EQ(S_OK, transaction_->Commit());
  const Moment before = store_->LastMoment();
  auto classOf = [&](IKSItem* of) {
    GUID id{};
    EXPECT_EQ(S_OK, of->GetClassID(&id, 0, 0));
    return id;
  };

  Begin();
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(60), &item));
  ASSERT_EQ(S_OK, item->SetClassID(Id(2)));
  ASSERT_EQ(S_OK, transaction_->Abort());
  Begin();
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(60), &item));
  EXPECT_EQ(Id(1), classOf(item.Get())) << "an aborted change is dropped";
  ASSERT_EQ(S_OK, item->SetClassID(Id(2)));
  EXPECT_EQ(Id(2), classOf(item.Get())) << "the transaction sees its own change";
  ASSERT_EQ(S_OK, transaction_->Commit());

  Begin();
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(60), &item));
  EXPECT_EQ(Id(2), classOf(item.Get()));
  USHORT state = 0;
  ASSERT_EQ(S_OK, item->GetState(&state));
  EXPECT_EQ(0x310, state);
  VARIANT read;
  VariantInit(&read);
  ASSERT_EQ(S_OK, item->GetAttribute(BStr(u"_N"), 0, nullptr, &read));
  EXPECT_EQ(7, read.lVal);
  LONG present = 0;
  ASSERT_EQ(S_OK, item->HasLink(nullptr, Id(61), kRole, 1, 1, 0, nullptr, &present));
  EXPECT_NE(0, present);

  Begin(&before);
  ASSERT_EQ(S_OK, cis_->OpenItem(Id(60), &item));
  EXPECT_EQ(Id(1), classOf(item.Get())) << "history shows the former class";
  EXPECT_EQ(E_ACCESSDENIED, item->SetClassID(Id(3)));
}

// Level merges as revisions use them: the item's level-2 value, its level-2 link, and the level-2 link that files
// it below a parent (as a folder holds a document made in a working copy's context), after each operation. Only a
// submit takes the filing along; a storage's kept level leaves the link to it to its owner.
TEST_P(CoreComTest, SubmitAndRevokeMergeLevels) {
  struct Case {
    const char* name;
    HRESULT (*run)(IKSItem*, GUID*);
    LONG first, both;    // the value read through level 1 alone and through levels 1-2
    LONG linksAtOne;     // live child links seen through level 1 alone
    LONG parentsAtOne;   // live parent links seen through level 1 alone
  } cases[] = {
      {"Submit", [](IKSItem* i, GUID* p) { return i->Submit(2, 2, p, 0, 0, 0); }, 2, 2, 1, 1},
      {"KeepLevel", [](IKSItem* i, GUID* p) { return i->KeepLevel(2, p, 0, 0); }, 2, 2, 1, 0},
      {"Revoke", [](IKSItem* i, GUID* p) { return i->Revoke(2, 2, p, 0, 0, nullptr); }, 1, 1, 0, 0},
      {"DropLevel", [](IKSItem* i, GUID* p) { return i->DropLevel(2, p, 0, 0, 0); }, 1, 1, 0, 0},
  };
  uint32_t n = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IKSItem> parent = Create(++n);
    ComPtr<IKSItem> item = Create(++n);
    const uint32_t itemNumber = n;
    Create(++n);
    GUID* path = const_cast<GUID*>(kCtx);
    BStr name(u"_V");
    ASSERT_EQ(S_OK, item->SetAttribute(name, 0, 1, path, I4(1)));
    ASSERT_EQ(S_OK, item->SetAttribute(name, 0, 2, path, I4(2)));
    ASSERT_EQ(S_OK, item->AddLink(nullptr, Id(n), kRole, 0, 2, path, 7));
    ASSERT_EQ(S_OK, parent->AddLink(nullptr, Id(itemNumber), kRole, 0, 2, path, 7));
    ASSERT_EQ(S_OK, c.run(item.Get(), path));
    LONG parents = -1;
    ASSERT_EQ(S_OK, item->CountParentLinks(nullptr, 1, 1, 1, path, &parents));
    EXPECT_EQ(c.parentsAtOne, parents);
    ASSERT_EQ(S_OK, item->CountParentLinks(nullptr, 1, 1, 2, path, &parents));
    EXPECT_EQ(1, parents) << "the filing stays seen through both levels";
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(S_OK, item->GetAttribute(name, 1, path, &v));
    EXPECT_EQ(c.first, v.lVal);
    ASSERT_EQ(S_OK, item->GetAttribute(name, 2, path, &v));
    EXPECT_EQ(c.both, v.lVal);
    LONG count = -1;
    ASSERT_EQ(S_OK, item->CountChildLinks(nullptr, 1, 1, 1, path, &count));
    EXPECT_EQ(c.linksAtOne, count);
  }
  ComPtr<IKSItem> item = Create(++n);
  EXPECT_EQ(E_INVALIDARG, item->Submit(3, 2, const_cast<GUID*>(kCtx), 0, 0, 0));
}

// A joined transaction keeps its coordinator alive: its writes land in the coordinator's work even after the
// caller let go of the coordinator; when the last object goes, the never-committed work is dropped.
TEST_P(CoreComTest, JoinedTransactionKeepsItsCoordinatorAlive) {
  ComPtr<IKSItem> item = Create(60);
  std::unique_ptr<StoreTransaction> joined;
  ASSERT_EQ(S_OK, store_->Join(EngineTransactionOf(transaction_.Get()), nullptr, {kCtx[0]}, &joined));
  ComPtr<IUnknown> joinedObject;
  ASSERT_EQ(S_OK, EngineWrapTransaction(std::move(joined), "", &joinedObject));
  item = nullptr;
  cis_ = nullptr;
  transaction_ = nullptr;
  {
    ComPtr<IKSServiceProvider> provider;
    ASSERT_EQ(S_OK, joinedObject.As(&provider));
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, provider->GetService(IID_IKSCompoundItemService, &service));
    ComPtr<IKSCompoundItemService> joinedCis;
    ASSERT_EQ(S_OK, service.As(&joinedCis));
    EXPECT_EQ(S_OK, joinedCis->OpenItem(Id(60), &item)) << "the coordinator's work is still there";
    ASSERT_EQ(S_OK, joinedCis->CreateItem(Id(61), Id(1), &item));
    item = nullptr;
  }
  joinedObject = nullptr;
  Begin();
  for (uint32_t n : {60u, 61u}) EXPECT_EQ(KSCI_E_NOOBJECT, cis_->OpenItem(Id(n), &item)) << n;
}

TEST_P(CoreComTest, ReleasingAnOpenTransactionAbortsIt) {
  ComPtr<IKSItem> item = Create(40);
  item = nullptr;
  cis_ = nullptr;
  transaction_ = nullptr;
  Begin();
  EXPECT_EQ(KSCI_E_NOOBJECT, cis_->OpenItem(Id(40), &item));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, CoreComTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
