// What a transaction keeps of the descriptive attributes and links it reads (a class's, a definition's, a
// context's settings, the context tree), on both back ends: read again, such an attribute or link is not asked of
// the database again, and every write of the process is still seen at the next read.
#include "Store.h"
#include "StoreBackends.h"
#include "StoreLogicalReads.h"
#include "StoreTestValues.h"

#include "KsModelIds.h"

#include <Base/StateRoot.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t kKept[] = u"PropertyDefPropertySet._Type";  // a definition's type: kept
constexpr char16_t kPlain[] = u"Plans.Field0";                  // an object's value: read each time
// A context to its sub-contexts: kept. Any other role: read each time.
constexpr GUID kKeptRole = kKsSubContextLink;
constexpr GUID kPlainRole = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, 0}};

GUID Id(uint32_t n) { return StoreTestId(n, 0x5E); }

StoreValue Int(int64_t i) { return StoreTestInt(i); }

class StoreKeptRowsTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, place_.Open(&store_)); }

  std::unique_ptr<StoreTransaction> Begin(Store& store) {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store.Begin(nullptr, {}, &t));
    return t;
  }

  // Commits item with both attributes set to value.
  void MakeItem(const GUID& item, int64_t value) {
    auto t = Begin(*store_);
    ASSERT_EQ(S_OK, t->CreateItem(item, GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, kKept, 0, {}, Int(value)));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, kPlain, 0, {}, Int(value)));
    ASSERT_EQ(S_OK, t->Commit());
  }

  // Commits value (none: removes it) on item through a new transaction of store.
  void CommitValue(Store& store, const GUID& item, const StoreValue& value) {
    auto t = Begin(store);
    ASSERT_EQ(S_OK, t->WriteAttribute(item, kKept, 0, {}, value));
    ASSERT_EQ(S_OK, t->Commit());
  }

  // Commits items parent and child (made once) joined over role, or with the link ended when !live.
  void CommitLink(Store& store, const GUID& parent, const GUID& child, const GUID& role, bool live) {
    auto t = Begin(store);
    for (const GUID& item : {parent, child}) {
      StoreItem row;
      if (t->GetItem(item, &row) != S_OK) {
        ASSERT_EQ(S_OK, t->CreateItem(item, GUID{}));
      }
    }
    const StoreLinkKey key{parent, child, GUID{}, role};
    ASSERT_EQ(S_OK, live ? t->AddLink(key, 0, 0, {}) : t->DeleteLink(key, 0, 0, {}));
    ASSERT_EQ(S_OK, t->Commit());
  }

  // The children of parent over role that the transaction sees live.
  static size_t Children(StoreTransaction& t, const GUID& parent, const GUID& role) {
    StoreLinkFilter filter;
    filter.parent = parent;
    filter.role = role;
    std::vector<StoreLink> links;
    EXPECT_EQ(S_OK, t.FindLinks(filter, {}, &links));
    return links.size();
  }

  using Write = std::function<void(StoreTransaction&, const GUID&)>;
  using ReadText = std::function<std::string(StoreTransaction&, const GUID&)>;
  struct WriteCase {
    const char* label;
    Write write;
    std::string expected;
  };
  // Each case: a new item with the kept attribute 1, a transaction that reads it with read (which keeps what it
  // reads; before is its answer), the case's write, and the same read after it, which must answer expected.
  void ExpectEachWriteSeen(const std::vector<WriteCase>& cases, const std::string& before, const ReadText& read) {
    uint32_t n = 10;
    for (const WriteCase& c : cases) {
      SCOPED_TRACE(c.label);
      const GUID item = Id(++n);
      MakeItem(item, 1);
      auto t = Begin(*store_);
      EXPECT_EQ(before, read(*t, item));
      c.write(*t, item);
      EXPECT_EQ(c.expected, read(*t, item));
      EXPECT_EQ(S_OK, t->Abort());
    }
  }

  // The value read, as text: its number, or "none".
  static std::string Read(StoreTransaction& t, const GUID& item, const char16_t* name) {
    StoreValue value;
    EXPECT_TRUE(SUCCEEDED(t.ReadAttribute(item, name, {}, &value)));
    return value.IsNone() ? "none" : std::to_string(value.i);
  }

  CvTempStateRoot root_;
  TestStorePlace place_{GetParam(), root_.path() + "/kept.db"};
  std::shared_ptr<Store> store_;
};

TEST_P(StoreKeptRowsTest, AKeptAttributeIsAskedOfTheDatabaseOnce) {
  MakeItem(Id(1), 7);
  MakeItem(Id(2), 8);
  auto t = Begin(*store_);
  EXPECT_EQ("7", Read(*t, Id(1), kKept));
  const LONGLONG before = LogicalReads(*store_);
  ASSERT_GE(before, 0) << "the store publishes its counters";
  EXPECT_EQ("7", Read(*t, Id(1), kKept));
  EXPECT_EQ("7", Read(*t, Id(1), kKept));
  EXPECT_EQ(before, LogicalReads(*store_));
  // An object's own values are read each time, as the counter shows.
  EXPECT_EQ("7", Read(*t, Id(1), kPlain));
  EXPECT_EQ("7", Read(*t, Id(1), kPlain));
  EXPECT_EQ(before + 2, LogicalReads(*store_));
  // The row of an item whose descriptive rows are kept is asked once; another item's each time.
  StoreItem item;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(S_OK, t->GetItem(Id(1), &item));
  EXPECT_EQ(before + 3, LogicalReads(*store_));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(S_OK, t->GetItem(Id(2), &item));
  EXPECT_EQ(before + 5, LogicalReads(*store_));
}

TEST_P(StoreKeptRowsTest, AKeptLinkIsAskedOfTheDatabaseOnce) {
  CommitLink(*store_, Id(1), Id(2), kKeptRole, true);
  CommitLink(*store_, Id(1), Id(2), kPlainRole, true);
  auto t = Begin(*store_);
  EXPECT_EQ(1u, Children(*t, Id(1), kKeptRole));
  const LONGLONG before = LogicalReads(*store_);
  ASSERT_GE(before, 0) << "the store publishes its counters";
  EXPECT_EQ(1u, Children(*t, Id(1), kKeptRole));
  EXPECT_EQ(1u, Children(*t, Id(1), kKeptRole));
  EXPECT_EQ(before, LogicalReads(*store_));
  EXPECT_EQ(1u, Children(*t, Id(1), kPlainRole));
  EXPECT_EQ(1u, Children(*t, Id(1), kPlainRole));
  EXPECT_EQ(before + 2, LogicalReads(*store_));
}

// Each case: a transaction reads the committed value 1 (which it then keeps), something writes, and the
// transaction's next read sees what was written.
TEST_P(StoreKeptRowsTest, EveryWriteOfTheProcessIsSeenAtTheNextRead) {
  const std::vector<WriteCase> cases = {
      {"another transaction commits",
       [this](StoreTransaction&, const GUID& item) { CommitValue(*store_, item, Int(2)); },
       "2"},
      {"a second client of the data store commits",
       [this](StoreTransaction&, const GUID& item) {
         std::shared_ptr<Store> second;
         ASSERT_EQ(S_OK, place_.Open(&second));
         CommitValue(*second, item, Int(3));
       },
       "3"},
      {"another transaction removes it",
       [this](StoreTransaction&, const GUID& item) { CommitValue(*store_, item, StoreValue{}); },
       "none"},
      {"the transaction writes it",
       [](StoreTransaction& t, const GUID& item) {
         ASSERT_EQ(S_OK, t.WriteAttribute(item, kKept, 0, {}, Int(4)));
       },
       "4"},
      {"the transaction writes and flushes it",
       [](StoreTransaction& t, const GUID& item) {
         ASSERT_EQ(S_OK, t.WriteAttribute(item, kKept, 0, {}, Int(5)));
         ASSERT_EQ(S_OK, t.Flush());
       },
       "5"},
  };
  ExpectEachWriteSeen(cases, "1", [](StoreTransaction& t, const GUID& item) { return Read(t, item, kKept); });
}

// Each case: a transaction reads an item's class (keeping it), something writes, and the transaction's next read
// of the item sees what was written.
TEST_P(StoreKeptRowsTest, EveryItemWrittenByTheProcessIsSeenAtTheNextRead) {
  const std::vector<WriteCase> cases = {
      {"another transaction changes its class",
       [this](StoreTransaction&, const GUID& item) {
         auto other = Begin(*store_);
         ASSERT_EQ(S_OK, other->SetItemClass(item, Id(2)));
         ASSERT_EQ(S_OK, other->Commit());
       },
       "2"},
      {"a second client of the data store purges it",
       [this](StoreTransaction&, const GUID& item) {
         std::shared_ptr<Store> second;
         ASSERT_EQ(S_OK, place_.Open(&second));
         auto other = Begin(*second);
         ASSERT_EQ(S_OK, other->PurgeItem(item));
         ASSERT_EQ(S_OK, other->Commit());
       },
       "none"},
      {"the transaction changes its class",
       [](StoreTransaction& t, const GUID& item) { ASSERT_EQ(S_OK, t.SetItemClass(item, Id(3))); }, "3"},
  };
  // The item's class's first field, or "none"; its kept attribute is read first, so that its row is kept.
  ExpectEachWriteSeen(cases, "0", [](StoreTransaction& t, const GUID& item) {
    Read(t, item, kKept);
    StoreItem row;
    return t.GetItem(item, &row) == S_OK ? std::to_string(row.classId.Data1) : std::string("none");
  });
}

// Each case: a transaction reads the one child a parent has over a kept role (and keeps the row), something
// writes, and the transaction's next read sees what was written.
TEST_P(StoreKeptRowsTest, EveryLinkWrittenByTheProcessIsSeenAtTheNextRead) {
  struct Case {
    const char* label;
    std::function<void(StoreTransaction&, const GUID&)> write;
    size_t expected;
  };
  const GUID other = Id(99);
  const Case cases[] = {
      {"another transaction ends it",
       [this, other](StoreTransaction&, const GUID& parent) { CommitLink(*store_, parent, other, kKeptRole, false); },
       0},
      {"a second client of the data store adds one",
       [this](StoreTransaction&, const GUID& parent) {
         std::shared_ptr<Store> second;
         ASSERT_EQ(S_OK, place_.Open(&second));
         CommitLink(*second, parent, Id(98), kKeptRole, true);
       },
       2},
      {"the transaction ends it",
       [other](StoreTransaction& t, const GUID& parent) {
         ASSERT_EQ(S_OK, t.DeleteLink({parent, other, GUID{}, kKeptRole}, 0, 0, {}));
       },
       0},
      {"the transaction ends it and flushes",
       [other](StoreTransaction& t, const GUID& parent) {
         ASSERT_EQ(S_OK, t.DeleteLink({parent, other, GUID{}, kKeptRole}, 0, 0, {}));
         ASSERT_EQ(S_OK, t.Flush());
       },
       0},
  };
  uint32_t n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const GUID parent = Id(++n);
    CommitLink(*store_, parent, other, kKeptRole, true);
    auto t = Begin(*store_);
    EXPECT_EQ(1u, Children(*t, parent, kKeptRole));
    c.write(*t, parent);
    EXPECT_EQ(c.expected, Children(*t, parent, kKeptRole));
    EXPECT_EQ(S_OK, t->Abort());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreKeptRowsTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
