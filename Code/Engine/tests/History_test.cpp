// History versions through the item service and the item: registering version sets, listing and purging them by
// context and date, reverting an item to a date.
#include "DataServer.h"
#include "Store.h"
#include "StoreBackends.h"
#include "StreamFolder.h"

#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

GUID Id(uint32_t n) {
  GUID g{};
  g.Data1 = n;
  g.Data4[0] = 0x55;
  return g;
}

const GUID kItem = Id(1);
const GUID kC0 = Id(800), kC1 = Id(801), kOther = Id(802);
constexpr DATE kLater = 1e6;

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

// Store: kItem with A=1 at d1; then A=2, B=5. V1 = version at d1 registered for {C0}; V2 = version now
// registered just after d2 for {C0, C1}. On each back end.
class HistoryTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, OpenTestStore(GetParam(), root_.path() + "/history.db", &store_));
    Begin();
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, cis_->CreateItem(kItem, Id(2), &item));
    Set(item.Get(), u"Set._A", 1);
    ASSERT_EQ(S_OK, transaction_->Commit());
    d1_ = store_->LastMoment();
    Begin();
    item = Open(kItem);
    Set(item.Get(), u"Set._A", 2);
    Set(item.Get(), u"Set._B", 5);
    ASSERT_EQ(S_OK, transaction_->Commit());
    d2_ = store_->LastMoment();
    Begin();
    v1_ = MakeVersion(d1_, {kC0}, d1_);
    // Registered just after the last commit: a transaction's base moment may lie before a commit stamped ahead
    // of the clock.
    v2_ = MakeVersion(0, {kC0, kC1}, d2_ + kStoreMillisecond);
    EXPECT_EQ(2u, History(kC0, kLater).size()) << "pending registrations are listed";
    ASSERT_EQ(S_OK, transaction_->Commit());
    Begin();
  }

  void Begin() {
    cis_ = nullptr;
    std::unique_ptr<StoreTransaction> t;
    ASSERT_EQ(S_OK, store_->Begin(nullptr, {}, &t));
    ComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, EngineWrapTransaction(std::move(t), StreamRoot(), &object));
    ASSERT_EQ(S_OK, object.As(&transaction_));
    ComPtr<IKSServiceProvider> provider;
    ASSERT_EQ(S_OK, object.As(&provider));
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, provider->GetService(IID_IKSCompoundItemService, &service));
    ASSERT_EQ(S_OK, service.As(&cis_));
  }

  ComPtr<IKSItem> Open(const GUID& id) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, cis_->OpenItem(id, &item));
    return item;
  }

  static void Set(IKSItem* item, const char16_t* name, LONG value) {
    ASSERT_EQ(S_OK, item->SetAttribute(BStr(name).Get(), 0, 0, nullptr, I4(value)));
  }

  // The value of the attribute (-1 when unset).
  LONG Get(const char16_t* name) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, Open(kItem)->GetAttribute(BStr(name).Get(), 0, nullptr, &v));
    return v.vt == VT_I4 ? v.lVal : -1;
  }

  GUID MakeVersion(DATE date, std::vector<GUID> contexts, DATE registered) {
    ComPtr<IUnknown> query;
    EXPECT_EQ(S_OK, Open(kItem)->GetQuery(&query));
    ComPtr<IKSEngineQuery> set, versions;
    EXPECT_EQ(S_OK, query.As(&set));
    EXPECT_EQ(S_OK, set->GetVersionSet(date, 0, nullptr, &versions));
    EXPECT_EQ(S_OK, cis_->RegisterSet(versions.Get(), registered, static_cast<LONG>(contexts.size()), contexts.data()));
    GUID id{};
    EXPECT_EQ(S_OK, versions->GetAt(0, &id));
    return id;
  }

  std::vector<GUID> History(const GUID& context, DATE before) {
    ComPtr<IUnknown> found;
    EXPECT_EQ(S_OK, cis_->HistoryItems(context, before, &found));
    ComPtr<IKSEngineQuery> set;
    EXPECT_EQ(S_OK, found.As(&set));
    ULONG n = 0;
    EXPECT_EQ(S_OK, set->Count(&n));
    std::vector<GUID> out(n);
    for (ULONG i = 0; i < n; ++i) EXPECT_EQ(S_OK, set->GetAt(i, &out[i]));
    return out;
  }

  bool Exists(const GUID& id) {
    ComPtr<IKSItem> item;
    return cis_->OpenItem(id, &item) == S_OK;
  }

  std::string StreamRoot() const { return root_.path() + "/streams"; }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> cis_;
  DATE d1_ = 0, d2_ = 0;
  GUID v1_{}, v2_{};
};

TEST_P(HistoryTest, HistoryItemsSelectByContextAndStrictlyOlderDate) {
  struct Case {
    const char* what;
    GUID context;
    int before;  // 0 = later than all, 1 = d1, 2 = d2
    std::vector<int> expected;  // 1 = V1, 2 = V2, in date order
  } cases[] = {
      {"both in C0", kC0, 0, {1, 2}},
      {"only V2 in C1", kC1, 0, {2}},
      {"before d2: V1 only", kC0, 2, {1}},
      {"before d1: none (strictly older)", kC0, 1, {}},
      {"unknown context", kOther, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DATE before = c.before == 0 ? kLater : c.before == 1 ? d1_ : d2_;
    std::vector<GUID> expected;
    for (int v : c.expected) expected.push_back(v == 1 ? v1_ : v2_);
    EXPECT_EQ(expected, History(c.context, before));
  }
}

TEST_P(HistoryTest, RevertToDateRestoresTheVersionsValues) {
  struct Case {
    const char* what;
    int at;  // 0 = latest, 1 = d1, -1 = before d1
    HRESULT hr;
    LONG a, b, c;  // expected values afterwards (-1 = unset)
  } cases[] = {
      {"at d1: A=1, later values deleted", 1, S_OK, 1, -1, -1},
      {"latest: A=2, B=5, value written after it deleted", 0, S_OK, 2, 5, -1},
      {"before any version: refused, nothing changed", -1, KSCI_E_NOOBJECT, 9, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();  // the previous case's transaction is aborted
    ComPtr<IKSItem> item = Open(kItem);
    Set(item.Get(), u"Set._A", 9);
    Set(item.Get(), u"Set._C", 3);
    const DATE at = c.at == 0 ? 0 : c.at == 1 ? d1_ : d1_ - kStoreMillisecond;
    EXPECT_EQ(c.hr, item->RevertToDate(at));
    EXPECT_EQ(c.a, Get(u"Set._A"));
    EXPECT_EQ(c.b, Get(u"Set._B"));
    EXPECT_EQ(c.c, Get(u"Set._C"));
  }
}

TEST_P(HistoryTest, HistoryVersionIsTheLatestAndVersionsKeepTheirTags) {
  ComPtr<IKSItem> version;
  ASSERT_EQ(S_OK, Open(kItem)->HistoryVersion(&version));
  GUID id{};
  ASSERT_EQ(S_OK, version->GetID(&id));
  EXPECT_EQ(v2_, id);
  ASSERT_EQ(S_OK, Open(kItem)->RevertToDate(d1_));
  ComPtr<IKSItem> none;
  EXPECT_EQ(KSCI_E_NOOBJECT, version->HistoryVersion(&none)) << "a version has no history of its own";
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(S_OK, Open(kItem)->GetAttribute(BStr(u"__HISTORYDATE").Get(), 0, nullptr, &v));
  EXPECT_EQ(VT_NULL, v.vt) << "the registration tags are not copied onto the item";
}

TEST_P(HistoryTest, PurgeOlderThanDropsContextsAndPurgesEmptiedVersions) {
  struct Case {
    const char* what;
    int before;  // 0 = later than all, 2 = d2
    std::vector<GUID> contexts;
    bool v1, v2;        // still exist
    size_t inC0, inC1;  // history items afterwards
  } cases[] = {
      {"C0 only: V1 purged, V2 kept for C1", 0, {kC0}, false, true, 0, 1},
      {"no contexts: every older version purged", 0, {}, false, false, 0, 0},
      {"before d2: only V1", 2, {kC0, kC1}, false, true, 1, 1},
      {"an unrelated context: nothing", 0, {kOther}, true, true, 2, 1},
  };
  EXPECT_EQ(E_INVALIDARG, cis_->SetMode(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    ASSERT_EQ(S_OK, cis_->SetMode(1));
    const DATE before = c.before == 0 ? kLater : d2_;
    std::vector<GUID> contexts = c.contexts;
    ASSERT_EQ(S_OK, cis_->PurgeOlderThan(before, static_cast<LONG>(contexts.size()), contexts.data()));
    EXPECT_EQ(c.v1, Exists(v1_));
    EXPECT_EQ(c.v2, Exists(v2_));
    EXPECT_EQ(c.inC0, History(kC0, kLater).size());
    EXPECT_EQ(c.inC1, History(kC1, kLater).size());
  }
}

TEST_P(HistoryTest, RegisterSetRefusesMissingItemsAndNonSets) {
  ComPtr<IUnknown> missing;
  GUID ids[] = {Id(77)};
  ASSERT_EQ(S_OK, cis_->CreateItemSet(1, ids, &missing));
  EXPECT_EQ(KSCI_E_NOOBJECT, cis_->RegisterSet(missing.Get(), 0, 1, ids));
  EXPECT_EQ(E_INVALIDARG, cis_->RegisterSet(cis_.Get(), 0, 0, nullptr));
  EXPECT_EQ(E_INVALIDARG, cis_->PurgeOlderThan(kLater, 2, nullptr));
}

TEST_P(HistoryTest, HistoryStillNeededCountsVersionsOtherVersionsAreMadeFrom) {
  const GUID kNewer = Id(900);
  ComPtr<IKSItem> created;
  ASSERT_EQ(S_OK, cis_->CreateItem(kNewer, Id(2), &created));
  ASSERT_EQ(S_OK, transaction_->Commit());
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> relations;  // (older, newer): 1 = V1, 2 = V2, 3 = an item of no history
    LONG item, newer;                            // HistoryStillNeeded of kItem and of the item of no history
  } cases[] = {
      {"no relation: every version removable", {}, 0, 0},
      {"V2 made from V1: V1 needed", {{1, 2}}, 1, 0},
      {"V1 and V2 each made into a newer version", {{1, 2}, {2, 3}}, 2, 0},
      {"one version needed twice counts once", {{1, 2}, {1, 3}}, 1, 0},
  };
  auto idOf = [&](int n) { return n == 1 ? v1_ : n == 2 ? v2_ : kNewer; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();  // the previous case's transaction is aborted
    for (const auto& [older, newer] : c.relations) {
      ASSERT_EQ(S_OK, Open(idOf(newer))->AddVersionRelation(idOf(older)));
    }
    LONG n = -1;
    EXPECT_EQ(S_OK, Open(kItem)->HistoryStillNeeded(&n));
    EXPECT_EQ(c.item, n);
    n = -1;
    EXPECT_EQ(S_OK, Open(kNewer)->HistoryStillNeeded(&n));
    EXPECT_EQ(c.newer, n);
  }
  EXPECT_EQ(E_POINTER, Open(kItem)->HistoryStillNeeded(nullptr));
}

TEST_P(HistoryTest, PurgesRemoveThePurgedVersionsStreamsOnCommit) {
  const StreamFolder folder(StreamRoot());
  auto hasStream = [&](const GUID& id) { return std::filesystem::exists(folder.StreamPath(id, u"CONT")); };
  for (const GUID& id : {kItem, v1_, v2_}) {
    ASSERT_EQ(S_OK, folder.MakeItemFolder(id));
    std::ofstream(folder.StreamPath(id, u"CONT")) << "content";
    ASSERT_TRUE(hasStream(id));
  }
  struct Case {
    const char* what;
    int purge;  // 0 = PurgeOlderThan (all contexts), 1 = Purge(V1)
    bool commit;
    bool v1, v2;  // streams left afterwards (the item's own stream always stays)
  } cases[] = {
      {"aborted purge: every stream kept", 0, false, true, true},
      {"Purge(V1) committed: V1's streams gone", 1, true, false, true},
      {"PurgeOlderThan committed: V2's streams gone too", 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    if (c.purge == 0) {
      ASSERT_EQ(S_OK, cis_->PurgeOlderThan(kLater, 0, nullptr));
    } else {
      GUID ids[] = {v1_};
      ASSERT_EQ(S_OK, cis_->Purge(1, ids, 0));
    }
    EXPECT_TRUE(hasStream(v2_)) << "nothing is removed before the commit";
    ASSERT_EQ(S_OK, c.commit ? transaction_->Commit() : transaction_->Abort());
    EXPECT_EQ(c.v1, hasStream(v1_));
    EXPECT_EQ(c.v2, hasStream(v2_));
    EXPECT_EQ(c.v1, std::filesystem::exists(folder.ItemFolder(v1_))) << "no empty folder is left";
    EXPECT_TRUE(hasStream(kItem));
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
