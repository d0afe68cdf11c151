// Several threads and clients on one data store at once, on both back ends: counters, IDs, commits and reads
// from many threads of one process.
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

GUID Id(uint32_t n) {
  GUID g{};
  g.Data1 = n;
  g.Data4[7] = 0xC3;
  return g;
}

StoreValue Int(int64_t i) {
  StoreValue v;
  v.vt = VT_I4;
  v.i = i;
  return v;
}

class ConcurrencyTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, OpenTestStore(GetParam(), root_.path() + "/concurrency.db", &store_)); }

  std::unique_ptr<StoreTransaction> Begin() {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store_->Begin(nullptr, {}, &t));
    return t;
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
};

// Threads of one process use one Store at once: counters (the store's own and those of a transaction), fresh
// IDs, catalogue entries, commits and reads all succeed, and no counter value or ID is handed out twice.
TEST_P(ConcurrencyTest, ThreadsShareOneStore) {
  constexpr int kThreads = 6, kRounds = 30;
  {
    auto t = Begin();
    for (int n = 0; n < kThreads; ++n) ASSERT_EQ(S_OK, t->CreateItem(Id(n), GUID{}));
    ASSERT_EQ(S_OK, t->Commit());
  }
  std::barrier start(kThreads);
  std::mutex seenMutex;
  std::multiset<uint32_t> counted;
  std::set<GUID> ids;
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what, HRESULT hr) {
    std::lock_guard<std::mutex> lock(seenMutex);
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    failures.push_back(what + " " + code);
  };
  auto work = [&](int me) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      uint32_t value = 0;
      HRESULT hr = store_->CounterNext(GUID{}, u"Shared", &value);
      if (FAILED(hr)) fail("counter", hr);
      GUID id{};
      if (FAILED(hr = store_->NewId(&id))) fail("id", hr);
      if (FAILED(hr = store_->RegisterAttribute(u"Set._N" + std::u16string(1, u'a' + me), VT_I4, 0)))
        fail("catalogue", hr);
      std::unique_ptr<StoreTransaction> t;
      if (FAILED(hr = store_->Begin(nullptr, {}, &t))) {
        fail("begin", hr);
        continue;
      }
      uint32_t own = 0;
      if (FAILED(hr = t->CounterNext(GUID{}, u"Shared", &own))) fail("transaction counter", hr);
      if (FAILED(hr = t->WriteAttribute(Id(me), u"_V", 0, {}, Int(round)))) fail("write", hr);
      if (FAILED(hr = t->Commit())) fail("commit", hr);
      std::unique_ptr<StoreTransaction> r;
      if (FAILED(hr = store_->Begin(nullptr, {}, &r))) {
        fail("begin", hr);
        continue;
      }
      StoreValue v;
      if (FAILED(hr = r->ReadAttribute(Id((me + 1) % kThreads), u"_V", {}, &v))) fail("read", hr);
      std::vector<GUID> items;
      if (FAILED(hr = r->ListItems(nullptr, &items))) fail("list", hr);
      uint32_t now = 0;
      if (FAILED(hr = r->CounterGet(GUID{}, u"Shared", &now))) fail("counter read", hr);
      std::lock_guard<std::mutex> lock(seenMutex);
      counted.insert(value);
      counted.insert(own);
      ids.insert(id);
    }
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) threads.emplace_back(work, n);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
  EXPECT_EQ(size_t{2} * kThreads * kRounds, std::set<uint32_t>(counted.begin(), counted.end()).size())
      << "a counter value was handed out twice";
  EXPECT_EQ(size_t{kThreads} * kRounds, ids.size()) << "an ID was handed out twice";
  auto t = Begin();
  for (int n = 0; n < kThreads; ++n) {
    StoreValue v;
    EXPECT_EQ(S_OK, t->ReadAttribute(Id(n), u"_V", {}, &v));
    EXPECT_EQ(kRounds - 1, v.i);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrencyTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
