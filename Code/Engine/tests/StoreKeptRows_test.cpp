// What a transaction keeps of the descriptive attributes it reads (a class's, a definition's, a context's
// settings), on both back ends: read again, such an attribute is not asked of the database again, and every write
// of the process is still seen at the next read.
#include "Store.h"
#include "StoreBackends.h"
#include "StoreLogicalReads.h"
#include "StoreTestValues.h"

#include <Base/StateRoot.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr char16_t kKept[] = u"PropertyDefPropertySet._Type";  // a definition's type: kept
constexpr char16_t kPlain[] = u"Plans.Field0";                  // an object's value: read each time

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
}

// Each case: a transaction reads the committed value 1 (which it then keeps), something writes, and the
// transaction's next read sees what was written.
TEST_P(StoreKeptRowsTest, EveryWriteOfTheProcessIsSeenAtTheNextRead) {
  struct Case {
    const char* label;
    std::function<void(StoreTransaction&, const GUID&)> write;
    const char* expected;
  };
  const Case cases[] = {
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
  uint32_t n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const GUID item = Id(++n);
    MakeItem(item, 1);
    auto t = Begin(*store_);
    EXPECT_EQ("1", Read(*t, item, kKept));
    c.write(*t, item);
    EXPECT_EQ(c.expected, Read(*t, item, kKept));
    EXPECT_EQ(S_OK, t->Abort());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreKeptRowsTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
