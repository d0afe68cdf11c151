// The engine's performance counters of an open data store, read back as the vault server reads them when it
// waits for the engine to be idle: through the platform's query calls, over every instance of the object.
#include "ServerFixture.h"
#include "StoreCounters.h"
#include "StoreRows.h"

#include <Counters/Pdh.h>

#include <map>
#include <vector>

namespace {

class StoreCountersTest : public ServerBackendFixture {
 protected:
  void SetUp() override {
    ServerBackendFixture::SetUp();
    ASSERT_EQ(PdhOpenQueryW(nullptr, 0, &query_), ERROR_SUCCESS);
    for (const std::u16string& name : StoreCounters::Names()) {
      PDH_HCOUNTER counter = nullptr;
      const std::u16string path = u"\\" + StoreCounters::Object() + u"(*)\\" + name;
      ASSERT_EQ(PdhAddEnglishCounterW(query_, path.c_str(), 0, &counter), ERROR_SUCCESS);
      counters_.push_back(counter);
    }
  }
  void TearDown() override { PdhCloseQuery(query_); }

  // The store's instance name: the database file's name without its extension, or the schema.
  std::u16string Instance() const { return OnServer() ? schema : u"V1"; }

  // One collection: the values of the store's instance, by counter (in StoreCounters' order); empty when the
  // store publishes none.
  std::vector<LONGLONG> Sample() {
    std::vector<LONGLONG> values;
    if (PdhCollectQueryData(query_) != ERROR_SUCCESS) return values;
    for (PDH_HCOUNTER counter : counters_) {
      DWORD size = 0, count = 0;
      if (PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, nullptr) != PDH_MORE_DATA) return {};
      std::vector<uint8_t> buffer(size);
      auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
      if (PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, items) != ERROR_SUCCESS) return {};
      for (DWORD i = 0; i < count; ++i)
        if (std::u16string(items[i].szName) == Instance()) values.push_back(items[i].FmtValue.largeValue);
    }
    return values.size() == counters_.size() ? values : std::vector<LONGLONG>{};
  }

  PDH_HQUERY query_ = nullptr;
  std::vector<PDH_HCOUNTER> counters_;
};

}  // namespace

// Commits, reads and a backup move the counters the host watches; a commit in flight shows in "Snapshot"; the
// instance goes with the store.
TEST_P(StoreCountersTest, WorkOnTheStoreShowsInItsCounters) {
  EXPECT_TRUE(Sample().empty()) << "no store open yet";
  CreateAndOpen();
  const std::vector<LONGLONG> opened = Sample();
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[StoreCounters::Snapshot], 0);

  CommitItem(TestId(1));
  EXPECT_TRUE(HasItem(TestId(1)));
  const std::vector<LONGLONG> worked = Sample();
  ASSERT_EQ(worked.size(), 5u);
  EXPECT_EQ(worked[StoreCounters::Snapshot], 0);
  EXPECT_GT(worked[StoreCounters::LogicalReads], opened[StoreCounters::LogicalReads]);
  EXPECT_GT(worked[StoreCounters::PhysicalWrites], opened[StoreCounters::PhysicalWrites]);
  EXPECT_EQ(worked[StoreCounters::CacheUpdates], opened[StoreCounters::CacheUpdates] + 1);

  {
    ComPtr<IUnknown> t = Begin();
    Store& store = Inner(t.Get()).GetStore();
    auto lock = store.Lock();
    ASSERT_EQ(store.Rows().BeginCommit(), S_OK);
    EXPECT_EQ(Sample().at(StoreCounters::Snapshot), 1) << "a commit in flight";
    ASSERT_EQ(store.Rows().EndCommit(false), S_OK);
    EXPECT_EQ(Sample().at(StoreCounters::Snapshot), 0);
  }

  ASSERT_EQ(server->PrepareBackup(TestBstr(root.path() + "/backup"), nullptr), S_OK) << WideToUtf8(TestErrorText());
  const std::vector<LONGLONG> backedUp = Sample();
  ASSERT_EQ(backedUp.size(), 5u);
  EXPECT_GT(backedUp[StoreCounters::SnapshotKBytes], worked[StoreCounters::SnapshotKBytes]);
  EXPECT_EQ(backedUp[StoreCounters::Snapshot], 0);

  ASSERT_EQ(server->Close(), S_OK);
  EXPECT_TRUE(Sample().empty()) << "the instance goes with the store";
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreCountersTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
