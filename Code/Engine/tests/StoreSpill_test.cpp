// The change set's spill answers as if it asked its database every time, though a filter of its keys and a cache
// of item rows answer most lookups: directly (with a filter small enough to grow several times), and through a
// transaction whose every row moves into the spill at once, on each back end.
#include "StoreSpill.h"
#include "StoreBackends.h"
#include "StoreTestValues.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <gtest/gtest.h>

#include <set>

namespace {

GUID Id(uint32_t n) { return StoreTestId(n, 0x3C); }

StoreItem ItemOf(uint32_t n, uint16_t state = 0) {
  StoreItem item;
  item.id = Id(n);
  item.classId = Id(1);
  item.state = state;
  item.created = 100;
  return item;
}

StoreLink LinkOf(uint32_t parent, uint32_t child, uint32_t linkObject = 0) {
  StoreLink l;
  l.key.parent = Id(parent);
  l.key.child = Id(child);
  if (linkObject) l.key.linkObject = Id(linkObject);
  l.created = 100;
  return l;
}

StoreValue Int(int64_t i) { return StoreTestInt(i); }

// What the spill answers for an item: "none" (no row), "purged", or its state; its purge check must agree.
std::string ItemAnswer(StoreSpill& spill, uint32_t n) {
  bool found = false, purged = false;
  std::optional<StoreItem> item;
  EXPECT_EQ(S_OK, spill.FindItem(Id(n), &found, &item));
  EXPECT_EQ(S_OK, spill.IsPurged(Id(n), &purged));
  EXPECT_EQ(found && !item, purged) << "the purge check disagrees with the item's row";
  if (!found) return "none";
  return item ? "state " + std::to_string(item->state) : "purged";
}

size_t CountLinks(StoreSpill& spill, const StoreLinkKey& first, int fixed) {
  size_t count = 0;
  EXPECT_EQ(S_OK, spill.ForEachLink(first, fixed, [&](const StoreLink&) { ++count; }));
  return count;
}

size_t CountLinksOfChild(StoreSpill& spill, uint32_t child) {
  size_t count = 0;
  EXPECT_EQ(S_OK, spill.ForEachLinkOfChild(Id(child), [&](const StoreLink&) { ++count; }));
  return count;
}

size_t CountAttributes(StoreSpill& spill, uint32_t item, const std::u16string* key) {
  size_t count = 0;
  const GUID id = Id(item);
  EXPECT_EQ(S_OK, spill.ForEachAttribute(&id, key, [&](const GUID&, const std::u16string&, const StoreAttribute&) {
    ++count;
  }));
  return count;
}

// A folder (1000) of 1500 children, each with a link object of its own every third child and an attribute: every
// row is found by each lookup keyed by one of its IDs; IDs never written find nothing.
TEST(StoreSpillTest, EveryRowIsFoundThroughAGrowingFilter) {
  std::unique_ptr<StoreSpill> spill;
  ASSERT_EQ(S_OK, StoreSpill::Open(&spill, 4));
  const std::u16string key = u"_v", otherKey = u"_w";
  ASSERT_EQ(S_OK, spill->PutItem(Id(1000), ItemOf(1000)));
  for (uint32_t n = 2000; n < 3500; ++n) {
    ASSERT_EQ(S_OK, spill->PutItem(Id(n), ItemOf(n, 1)));
    ASSERT_EQ(S_OK, spill->PutLink(LinkOf(1000, n, n % 3 == 0 ? n + 10000 : 0)));
    ASSERT_EQ(S_OK, spill->PutAttribute(Id(n), key, StoreAttribute{u"_V", GUID{}, 0, Int(n), 100}));
  }
  EXPECT_EQ("state 0", ItemAnswer(*spill, 1000));
  EXPECT_EQ(1500u, CountLinks(*spill, {Id(1000)}, 1));
  for (uint32_t n = 2000; n < 3500; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ("state 1", ItemAnswer(*spill, n));
    const StoreLinkKey exact{Id(1000), Id(n), n % 3 == 0 ? Id(n + 10000) : GUID{}};
    ASSERT_EQ(1u, CountLinks(*spill, exact, 2));
    ASSERT_EQ(1u, CountLinks(*spill, exact, 4));
    ASSERT_EQ(1u, CountLinksOfChild(*spill, n));
    ASSERT_EQ(1u, CountAttributes(*spill, n, nullptr));
    ASSERT_EQ(1u, CountAttributes(*spill, n, &key));
    ASSERT_EQ(0u, CountAttributes(*spill, n, &otherKey));
  }
  // A purge of a child with a link object drops its rows, found through the link object.
  ASSERT_EQ(S_OK, spill->DropRowsOf(Id(12001)));
  EXPECT_EQ(0u, CountLinksOfChild(*spill, 2001));
  for (uint32_t n : {1u, 999u, 1001u, 3500u, 9999u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ("none", ItemAnswer(*spill, n));
    EXPECT_EQ(0u, CountLinks(*spill, {Id(n)}, 1));
    EXPECT_EQ(0u, CountLinksOfChild(*spill, n));
    EXPECT_EQ(0u, CountAttributes(*spill, n, nullptr));
  }
  EXPECT_EQ(0u, CountLinks(*spill, {Id(1000), Id(9999)}, 2));
}

// Each write of an item's row, and a work bracket's rollback, shows in the next lookup of an item whose row was
// just read (and so is cached).
TEST(StoreSpillTest, ItemAnswersFollowEveryWrite) {
  std::unique_ptr<StoreSpill> spill;
  ASSERT_EQ(S_OK, StoreSpill::Open(&spill));
  ASSERT_EQ(S_OK, spill->PutItem(Id(1), ItemOf(1)));
  ASSERT_EQ("state 0", ItemAnswer(*spill, 1));
  ASSERT_EQ(S_OK, spill->PutItem(Id(1), ItemOf(1, 5)));
  EXPECT_EQ("state 5", ItemAnswer(*spill, 1));
  ASSERT_EQ(S_OK, spill->PutItem(Id(1), std::nullopt));
  EXPECT_EQ("purged", ItemAnswer(*spill, 1));
  ASSERT_EQ(S_OK, spill->ForgetItem(Id(1)));
  EXPECT_EQ("none", ItemAnswer(*spill, 1));

  ASSERT_EQ(S_OK, spill->PutItem(Id(2), ItemOf(2, 1)));
  ASSERT_EQ("state 1", ItemAnswer(*spill, 2));
  ASSERT_EQ(S_OK, spill->Savepoint());
  ASSERT_EQ(S_OK, spill->PutItem(Id(2), ItemOf(2, 7)));
  ASSERT_EQ(S_OK, spill->PutItem(Id(3), ItemOf(3)));
  ASSERT_EQ(S_OK, spill->PutLink(LinkOf(2, 3)));
  ASSERT_EQ("state 7", ItemAnswer(*spill, 2));
  ASSERT_EQ("state 0", ItemAnswer(*spill, 3));
  ASSERT_EQ(S_OK, spill->RollbackTo());
  EXPECT_EQ("state 1", ItemAnswer(*spill, 2));
  EXPECT_EQ("none", ItemAnswer(*spill, 3));
  EXPECT_EQ(0u, CountLinksOfChild(*spill, 3));
}

// ---- through a transaction -----------------------------------------------------------------------------------

class SpilledTransactionTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, OpenTestStore(GetParam(), root_.path() + "/spill.db", &store_));
    // Committed: item 1 with a value, item 2 below it (purged by the transaction), class 90.
    auto t = Begin();
    for (uint32_t n : {1u, 2u, 90u}) ASSERT_EQ(S_OK, t->CreateItem(Id(n), Id(90)));
    ASSERT_EQ(S_OK, t->WriteAttribute(Id(1), u"_V", 0, {}, Int(1)));
    ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(2)}, 0, 0, {}));
    ASSERT_EQ(S_OK, t->Commit());
    StoreSetSpillRows(1);  // every row moves into the spill as soon as it is written
  }
  void TearDown() override { StoreSetSpillRows(0); }

  std::unique_ptr<StoreTransaction> Begin() {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store_->Begin(nullptr, {}, &t));
    return t;
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
};

// "none" when the item does not exist, else its state.
std::string ItemAnswer(StoreTransaction& t, uint32_t n) {
  StoreItem item;
  HRESULT hr = t.GetItem(Id(n), &item);
  if (hr == KSCI_E_NOOBJECT) return "none";
  EXPECT_EQ(S_OK, hr);
  return "state " + std::to_string(item.state);
}

// The children (by parent) or parents (by child) of the live links of an item.
std::set<uint32_t> Linked(StoreTransaction& t, uint32_t n, bool children) {
  StoreLinkFilter f;
  (children ? f.parent : f.child) = Id(n);
  std::vector<StoreLink> links;
  EXPECT_EQ(S_OK, t.FindLinks(f, {}, &links));
  std::set<uint32_t> out;
  for (const StoreLink& l : links) out.insert((children ? l.key.child : l.key.parent).Data1);
  return out;
}

std::string Value(StoreTransaction& t, uint32_t n, const std::u16string& name) {
  StoreValue v;
  HRESULT hr = t.ReadAttribute(Id(n), name, {}, &v);
  return hr == S_OK ? std::to_string(v.i) : hr == S_FALSE ? "none" : "failed";
}

// Folder 10 (new) with children 11 and 12 (new), item 13 made and purged, committed item 2 purged, and a work
// bracket's item 14 and state of the folder rolled back: each answer is checked while all of it lies in the spill,
// and again after the commit.
TEST_P(SpilledTransactionTest, AnswersOverTheSpillMatchTheRowsWritten) {
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CreateItem(Id(10), Id(90)));
  ASSERT_EQ(S_OK, t->WriteAttribute(Id(10), u"_N", 0, {}, Int(7)));
  for (uint32_t n : {11u, 12u}) {
    ASSERT_EQ(S_OK, t->CreateItem(Id(n), Id(90)));
    ASSERT_EQ(S_OK, t->AddLink({Id(10), Id(n)}, 0, 0, {}));
    ASSERT_EQ(S_OK, t->WriteAttribute(Id(n), u"_V", 0, {}, Int(n)));
  }
  ASSERT_EQ("state 0", ItemAnswer(*t, 10));
  ASSERT_EQ(S_OK, t->SetItemState(Id(10), 5));
  ASSERT_EQ(S_OK, t->CreateItem(Id(13), Id(90)));
  ASSERT_EQ(S_OK, t->AddLink({Id(10), Id(13)}, 0, 0, {}));
  ASSERT_EQ("state 0", ItemAnswer(*t, 13));
  ASSERT_EQ(S_OK, t->PurgeItem(Id(13)));
  EXPECT_EQ("none", ItemAnswer(*t, 13));
  ASSERT_EQ("state 0", ItemAnswer(*t, 2));
  ASSERT_EQ(S_OK, t->PurgeItem(Id(2)));
  ASSERT_EQ(S_OK, t->BeginWork());
  ASSERT_EQ(S_OK, t->CreateItem(Id(14), Id(90)));
  ASSERT_EQ(S_OK, t->AddLink({Id(10), Id(14)}, 0, 0, {}));
  ASSERT_EQ(S_OK, t->WriteAttribute(Id(14), u"_V", 0, {}, Int(14)));
  ASSERT_EQ(S_OK, t->WriteAttribute(Id(1), u"_V", 0, {}, Int(2)));
  ASSERT_EQ(S_OK, t->SetItemState(Id(10), 9));
  ASSERT_EQ("state 9", ItemAnswer(*t, 10));
  ASSERT_EQ("state 0", ItemAnswer(*t, 14));
  ASSERT_EQ(S_OK, t->AbortWork());
  EXPECT_EQ(E_INVALIDARG, t->CreateItem(GUID{}, Id(90))) << "the zero ID names no item";

  auto check = [&](StoreTransaction& r, const char* stage) {
    SCOPED_TRACE(stage);
    struct Case {
      uint32_t item;
      const char* state;
      std::set<uint32_t> children, parents;
      const char* value;  // of "_V"
    } cases[] = {
        {1, "state 0", {}, {}, "1"},           // committed, never spilled; its link to the purged item is gone
        {2, "none", {}, {}, "none"},           // committed, purged here
        {10, "state 5", {11, 12}, {}, "none"}, // made here; its state after the bracket's is undone
        {11, "state 0", {}, {10}, "11"},
        {12, "state 0", {}, {10}, "12"},
        {13, "none", {}, {}, "none"},          // made and purged here
        {14, "none", {}, {}, "none"},          // made in the bracket that was rolled back
        {15, "none", {}, {}, "none"},          // never written
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      EXPECT_EQ(c.state, ItemAnswer(r, c.item));
      EXPECT_EQ(c.children, Linked(r, c.item, true));
      EXPECT_EQ(c.parents, Linked(r, c.item, false));
      EXPECT_EQ(c.value, Value(r, c.item, u"_V"));
    }
    EXPECT_EQ("7", Value(r, 10, u"_N"));
    std::vector<StoreAttribute> attrs;
    ASSERT_EQ(S_OK, r.ListAttributes(Id(11), {}, 0, &attrs));
    ASSERT_EQ(1u, attrs.size());
    EXPECT_EQ(u"_V", attrs[0].name);
  };
  check(*t, "spilled");
  ASSERT_EQ(S_OK, t->Commit());
  auto r = Begin();
  check(*r, "committed");
}

INSTANTIATE_TEST_SUITE_P(Backends, SpilledTransactionTest,
                         ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), StoreBackendName);

}  // namespace
