// Several threads, clients and processes on one data store at once, on both back ends: counters, IDs, commits and
// reads.
#include "../tools/CrashHelperIds.h"
#include "PathEvaluator.h"
#include "PathParser.h"
#include "Store.h"
#include "StoreBackends.h"
#include "StoreRows.h"
#include "StoreTestValues.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <TestSupport/HelperProcess.h>
#include <TestSupport/PgServer.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

GUID Id(uint32_t n) { return StoreTestId(n, 0xC3); }

StoreValue Int(int64_t i) { return StoreTestInt(i); }

class ConcurrencyTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, place_.Open(&store_)); }

  std::unique_ptr<StoreTransaction> Begin() {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store_->Begin(nullptr, {}, &t));
    return t;
  }

  CvTempStateRoot root_;
  TestStorePlace place_{GetParam(), root_.path() + "/concurrency.db"};
  std::shared_ptr<Store> store_;
};

// Sets the busy timeout for the test's connections and restores the default after it.
struct BusyTimeout {
  explicit BusyTimeout(uint32_t milliseconds) { StoreSetBusyTimeout(milliseconds); }
  ~BusyTimeout() { StoreSetBusyTimeout(0); }
};

// Threads of one process use one Store at once: counters (the store's own, those of a transaction and those
// taken from the store's reserved blocks), fresh IDs, catalogue entries, commits and reads all succeed, and no
// counter value or ID is handed out twice.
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
      uint32_t own = 0, reserved = 0;
      if (FAILED(hr = t->CounterNext(GUID{}, u"Shared", &own))) fail("transaction counter", hr);
      if (FAILED(hr = t->CounterNextReserved(GUID{}, u"Shared", &reserved))) fail("reserved counter", hr);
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
      counted.insert(reserved);
      ids.insert(id);
    }
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) threads.emplace_back(work, n);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
  EXPECT_EQ(size_t{3} * kThreads * kRounds, std::set<uint32_t>(counted.begin(), counted.end()).size())
      << "a counter value was handed out twice";
  EXPECT_EQ(size_t{kThreads} * kRounds, ids.size()) << "an ID was handed out twice";
  auto t = Begin();
  for (int n = 0; n < kThreads; ++n) {
    StoreValue v;
    EXPECT_EQ(S_OK, t->ReadAttribute(Id(n), u"_V", {}, &v));
    EXPECT_EQ(kRounds - 1, v.i);
  }
}

// Numbers taken from reserved blocks by clients (each a Store of its own, as other processes would be), mixed
// with the counter's plain numbers and with a client's restart, are never handed out twice. A reset pending in
// a transaction is counted on from, as Next does; once committed, the client's numbers go on from it.
TEST_P(ConcurrencyTest, ReservedCounterNumbersNeverRepeat) {
  const std::u16string name = u"{0A6D1E41-0000-11D1-0000-000000000000}";
  std::shared_ptr<Store> first, second;
  ASSERT_EQ(S_OK, place_.Open(&first));
  ASSERT_EQ(S_OK, place_.Open(&second));
  std::multiset<uint32_t> taken;
  auto take = [&](Store& client, bool reserved) {
    uint32_t value = 0;
    const HRESULT hr = reserved ? client.CounterNextReserved(GUID{}, name, &value)
                                : client.CounterNext(GUID{}, name, &value);
    EXPECT_EQ(S_OK, hr);
    taken.insert(value);
  };
  for (int round = 0; round < 150; ++round) {  // more than a block for each client
    take(*first, true);
    take(*second, true);
    if (round % 7 == 0) take(*store_, false);
    if (round == 40 || round == 100) {  // the second client ends and starts again: its block is gone
      second.reset();
      ASSERT_EQ(S_OK, place_.Open(&second));
    }
  }
  EXPECT_EQ(taken.size(), std::set<uint32_t>(taken.begin(), taken.end()).size()) << "a number was handed out twice";

  take(*store_, true);  // the client holds a block when the reset comes
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CounterReset(GUID{}, name, 5000));
  uint32_t value = 0;
  ASSERT_EQ(S_OK, t->CounterNextReserved(GUID{}, name, &value));
  EXPECT_EQ(5001u, value) << "after a pending reset, the next number";
  ASSERT_EQ(S_OK, t->Commit());
  ASSERT_EQ(S_OK, store_->CounterNextReserved(GUID{}, name, &value));
  EXPECT_EQ(5002u, value) << "a committed reset ends the client's block";
  ASSERT_EQ(S_OK, store_->CounterGet(GUID{}, name, &value));
  EXPECT_GE(value, 5002u) << "the stored counter covers every number handed out";
}

// A client stopped in the middle of its commit holds the store's commit lock. Another client's commit, and a
// counter behind the stalled commit's counter row, wait for it only up to the busy timeout, then answer
// KSCI_E_BUSY; the failed commit stays open and goes through once the stalled one has ended.
TEST_P(ConcurrencyTest, WritesWaitForAStalledClientOnlyUpToTheBusyTimeout) {
  BusyTimeout bound(200);
  std::shared_ptr<Store> client, stalled;
  ASSERT_EQ(S_OK, place_.Open(&client));
  ASSERT_EQ(S_OK, place_.Open(&stalled));
  {
    auto t = Begin();
    ASSERT_EQ(S_OK, t->CreateItem(Id(1), GUID{}));
    ASSERT_EQ(S_OK, t->Commit());
  }
  struct Case {
    const char* what;
    std::function<HRESULT()> write;
    HRESULT expected;
  };
  std::unique_ptr<StoreTransaction> pending;
  ASSERT_EQ(S_OK, client->Begin(nullptr, {}, &pending));
  ASSERT_EQ(S_OK, pending->WriteAttribute(Id(1), u"_V", 0, {}, Int(1)));
  uint32_t value = 0;
  // The embedded store keeps counters apart from the rows commits write: a Next there waits for no commit, and
  // counts before the reset the stalled commit would make. On the server store it waits for the row of the reset.
  const bool embedded = GetParam() == StoreBackend::Sqlite;
  const Case cases[] = {
      {"a commit", [&] { return pending->Commit(); }, KSCI_E_BUSY},
      {"a counter", [&] { return client->CounterNext(GUID{}, u"C", &value); }, embedded ? S_OK : KSCI_E_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    bool finished = false;
    {
      auto lock = stalled->Lock();
      ASSERT_EQ(S_OK, stalled->Rows().BeginCommit());
      ASSERT_EQ(S_OK, stalled->Rows().WriteCounter(GUID{}, u"C", 5, StoreNow()));
      auto write = std::async(std::launch::async, c.write);
      // Not a measure of speed: only a guard so that a write stuck behind the stalled client fails the test.
      finished = write.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      stalled->Rows().EndCommit(false);
      hr = write.get();
    }
    EXPECT_TRUE(finished) << "the write waited for the stalled client without limit";
    EXPECT_EQ(c.expected, hr);
  }
  EXPECT_EQ(S_OK, pending->Commit());
  EXPECT_EQ(S_OK, client->CounterNext(GUID{}, u"C", &value));
  EXPECT_EQ(embedded ? 2u : 1u, value);
  auto t = Begin();
  StoreValue v;
  EXPECT_EQ(S_OK, t->ReadAttribute(Id(1), u"_V", {}, &v));
  EXPECT_EQ(1, v.i);
}

namespace held {
std::promise<void>* entered = nullptr;  // set by the test; the probe fulfils it once
std::shared_future<void> release;
void Probe() {
  if (std::promise<void>* e = std::exchange(entered, nullptr)) {
    e->set_value();
    release.wait_for(std::chrono::seconds(60));  // a guard only: the test releases it
  }
}
}  // namespace held

// A fresh ID, a counter's next number and a reserved number, each asked on another thread while a commit of the
// same Store is under way (held at its end, where it still holds the Store), answer without waiting for it.
TEST_P(ConcurrencyTest, IdsAndCountersAnswerWhileACommitRuns) {
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CreateItem(Id(1), GUID{}));
  std::promise<void> entered, release;
  held::entered = &entered;
  held::release = release.get_future().share();
  StoreSetPublishProbe(&held::Probe);
  auto commit = std::async(std::launch::async, [&] { return t->Commit(); });
  entered.get_future().wait();
  auto side = std::async(std::launch::async, [&] {
    GUID id{};
    uint32_t next = 0, reserved = 0;
    HRESULT hr = store_->NewId(&id);
    if (SUCCEEDED(hr)) hr = store_->CounterNext(GUID{}, u"C", &next);
    if (SUCCEEDED(hr)) hr = store_->CounterNextReserved(GUID{}, u"R", &reserved);
    return SUCCEEDED(hr) && next == 1 ? S_OK : E_FAIL;
  });
  // Not a measure of speed: only a guard, so that a call stuck behind the commit fails the test.
  const bool answered = side.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  EXPECT_EQ(S_OK, commit.get());
  StoreSetPublishProbe(nullptr);
  EXPECT_TRUE(answered) << "the calls waited for the commit";
  EXPECT_EQ(S_OK, side.get());
}

namespace inside {
std::promise<void>* entered = nullptr;  // set by the test; the probe fulfils it once
std::shared_future<void> release;
void Probe() {
  if (std::promise<void>* e = std::exchange(entered, nullptr)) {
    e->set_value();
    release.wait_for(std::chrono::seconds(120));  // a guard only: the test releases it
  }
}
}  // namespace inside

// Another client's commit of many items, held inside its database transaction (its write locks taken, its moment
// stamped): fresh IDs, counters' next numbers, reserved numbers and counter reads of other clients are answered
// meanwhile, and what they hand out stays handed out (durable on their own), whatever becomes of the commit.
TEST_P(ConcurrencyTest, IdsAndCountersAnswerInsideAnotherClientsLongCommit) {
  constexpr uint32_t kItems = 20000;
  BusyTimeout bound(2000);  // a call that waited for the commit fails instead of passing late
  std::shared_ptr<Store> writer, asker;
  ASSERT_EQ(S_OK, place_.Open(&writer));
  uint32_t value = 0;
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &value));
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(S_OK, writer->Begin(nullptr, {}, &t));
  for (uint32_t i = 1; i <= kItems; ++i) {
    ASSERT_EQ(S_OK, t->CreateItem(Id(i), GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(Id(i), u"_V", 0, {}, Int(i)));
  }
  ASSERT_EQ(S_OK, t->CounterReset(GUID{}, u"D", 100));
  std::promise<void> entered, release;
  inside::entered = &entered;
  inside::release = release.get_future().share();
  StoreSetCommitProbe(&inside::Probe);
  auto commit = std::async(std::launch::async, [&] { return t->Commit(); });
  entered.get_future().wait();
  // A client opened now takes its first block of IDs from the database.
  ASSERT_EQ(S_OK, place_.Open(&asker));
  GUID id{}, other{};
  uint32_t next = 0, reserved = 0, read = 0, reset = 0;
  const HRESULT calls[] = {asker->NewId(&id), store_->NewId(&other), asker->CounterNext(GUID{}, u"C", &next),
                           store_->CounterNextReserved(GUID{}, u"R", &reserved), asker->CounterGet(GUID{}, u"C", &read),
                           asker->CounterNext(GUID{}, u"D", &reset)};
  const bool inCommit = commit.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  release.set_value();
  EXPECT_EQ(S_OK, commit.get());
  StoreSetCommitProbe(nullptr);
  EXPECT_TRUE(inCommit) << "the commit ended before the calls were answered";
  for (HRESULT hr : calls) EXPECT_EQ(S_OK, hr);
  EXPECT_NE(id, other);
  EXPECT_EQ(2u, next);
  EXPECT_EQ(2u, read);
  EXPECT_EQ(1u, reset);  // before the reset, which commits after it
  // Closed and opened again: the numbers handed out stay handed out, and the committed reset counts from then on.
  asker.reset(), writer.reset(), store_.reset();
  ASSERT_EQ(S_OK, place_.Open(&store_));
  EXPECT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &value));
  EXPECT_EQ(3u, value);
  EXPECT_EQ(S_OK, store_->CounterNext(GUID{}, u"D", &value));
  EXPECT_EQ(101u, value);
  GUID later{};
  EXPECT_EQ(S_OK, store_->NewId(&later));
  EXPECT_NE(later, id);
  EXPECT_NE(later, other);
  auto check = Begin();
  StoreValue v;
  EXPECT_EQ(S_OK, check->ReadAttribute(Id(kItems), u"_V", {}, &v));
  EXPECT_EQ(kItems, v.i);
}

// Clients (each a Store of its own, as other processes would be) committing at once: a commit's moment is never
// later than the clock plus one step, so that a transaction opened at the clock's "now" after a commit returned
// sees it. Checked after every commit of every client.
TEST_P(ConcurrencyTest, CommitMomentsOfManyClientsKeepToTheClock) {
  constexpr int kClients = 4, kCommits = 60;
  {
    auto t = Begin();
    for (int n = 0; n < kClients; ++n) ASSERT_EQ(S_OK, t->CreateItem(Id(n), GUID{}));
    ASSERT_EQ(S_OK, t->Commit());
  }
  std::vector<std::shared_ptr<Store>> clients(kClients);
  for (auto& client : clients) ASSERT_EQ(S_OK, place_.Open(&client));
  std::barrier start(kClients);
  std::atomic<int> ahead{0}, failed{0};
  std::atomic<double> furthest{0};
  auto work = [&](int me) {
    start.arrive_and_wait();
    for (int n = 0; n < kCommits; ++n) {
      std::unique_ptr<StoreTransaction> t;
      if (FAILED(clients[me]->Begin(nullptr, {}, &t)) || FAILED(t->WriteAttribute(Id(me), u"_V", 0, {}, Int(n))) ||
          FAILED(t->Commit())) {
        ++failed;
        continue;
      }
      const Moment lead = clients[me]->LastMoment() - StoreNow();
      if (lead > kStoreMomentStep) {
        ++ahead;
        double seen = furthest;
        while (lead > seen && !furthest.compare_exchange_weak(seen, lead)) {
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < kClients; ++n) threads.emplace_back(work, n);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, failed);
  EXPECT_EQ(0, ahead) << "moments ran up to " << furthest * 86400e3 << " ms ahead of the clock";
}

// The same with processes: helpers started at once, each committing on its own connection.
TEST_P(ConcurrencyTest, CommitMomentsOfManyProcessesKeepToTheClock) {
  constexpr int kProcesses = 3;
  const std::string db = place_.HelperArgument();
  std::vector<pid_t> children;
  std::vector<int> starts;
  for (int n = 0; n < kProcesses; ++n) {
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipeEnds[0], 0);
      close(pipeEnds[1]);
      const std::string batch = std::to_string(100 + n);
      execl(CV_ENGINE_CRASH_HELPER, CV_ENGINE_CRASH_HELPER, "moments", db.c_str(), batch.c_str(), "80", nullptr);
      _exit(127);
    }
    close(pipeEnds[0]);
    children.push_back(pid);
    starts.push_back(pipeEnds[1]);
  }
  for (int fd : starts) {
    EXPECT_EQ(1, write(fd, "g", 1));
    close(fd);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(4, WEXITSTATUS(status)) << "a moment ran ahead of the clock";
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  EXPECT_LE(store_->LastMoment(), StoreNow() + kStoreMomentStep);
}

// Another process commits pairs that belong together, one after the other: two values of an item, the words of its
// two links to another item, and a link of a third item moved from one child to another, with the value of each
// child (the child it leaves gets 0). Threads of this process list the item's values and its links meanwhile, each
// listing being reads of several names or roles that have history, and read the value of the moved link's child
// through a path (a read of the link, then one of the value): every read shows one commit whole, never parts of
// two. On the server store a listing is one statement, and a path's reads are statements of their own that one
// snapshot holds together. Each reader is a client of its own (a Store, as another process would open), so that
// the server store's readers do not take turns on one connection. The counts go to the output.
TEST_P(ConcurrencyTest, ListingsShowOneCommitWholeWhileAnotherProcessCommits) {
  constexpr uint32_t kBatch = 77;
  constexpr long kReadsOfEach = 50000;
  constexpr int64_t kCommitsSeen = 200;  // listings span at least that many of the writer's commits
  constexpr int kReaders = 5;
  auto id = [](uint32_t n) { return CrashHelperId(kBatch, n); };
  const GUID item = id(0), other = id(1), moving = id(4);
  {
    auto t = Begin();
    for (uint32_t n : {0u, 1u, 4u, 5u, 6u}) ASSERT_EQ(S_OK, t->CreateItem(id(n), GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, u"Set._C", 0, {}, Int(0)));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, u"Set._D", 0, {}, Int(0)));
    for (uint32_t role : {2u, 3u}) ASSERT_EQ(S_OK, t->AddLink({item, other, GUID{}, id(role)}, 0, 7, {}));
    ASSERT_EQ(S_OK, t->AddLink({moving, id(5), GUID{}, id(7)}, 0, 7, {}));
    ASSERT_EQ(S_OK, t->WriteAttribute(id(5), u"Set._C", 0, {}, Int(-1)));
    ASSERT_EQ(S_OK, t->WriteAttribute(id(6), u"Set._C", 0, {}, Int(0)));
    ASSERT_EQ(S_OK, t->Commit());
  }
  const std::u16string path = u"%" + PathParser::FormatIdText(id(7)) + u"*.Set._C";
  CvHelperProcess writer(CV_ENGINE_CRASH_HELPER, {"pairs", place_.HelperArgument(), std::to_string(kBatch)});
  ASSERT_TRUE(writer.Started());
  enum Kind { kValues, kLinks, kPath, kKinds };
  const int kinds = kKinds;
  std::atomic<long> reads[kKinds] = {}, torn[kKinds] = {}, failed{0};
  std::atomic<int64_t> newest{0};
  std::atomic<bool> enough{false};
  auto read = [&](int me) {
    std::shared_ptr<Store> client;
    std::unique_ptr<StoreTransaction> t;
    if (FAILED(place_.Open(&client)) || FAILED(client->Begin(nullptr, {}, &t))) return void(++failed);
    StoreLinkFilter byParent;
    byParent.parent = item;
    std::vector<StoreAttribute> values;
    std::vector<StoreLink> links;
    StoreValue reached;
    for (long n = me; !enough; ++n) {
      const Kind kind = static_cast<Kind>(n % kinds);
      bool whole = true;
      if (kind == kValues) {
        if (FAILED(t->ListAttributes(item, {}, 0, &values))) return void(++failed);
        std::optional<int64_t> c, d;
        for (const StoreAttribute& a : values) (a.name == u"Set._C" ? c : d) = a.value.i;
        whole = c && d && *c == *d;
        if (c && *c > newest) newest = *c;
      } else if (kind == kLinks) {
        if (FAILED(t->FindLinks(byParent, {}, &links))) return void(++failed);
        whole = links.size() == 2 && links[0].word == links[1].word;
      } else {
        if (FAILED(PathEvaluator(*t, {}).ReadName(moving, path, &reached))) return void(++failed);
        whole = reached.vt != 0 && reached.i != 0;
      }
      if (!whole) ++torn[kind];
      ++reads[kind];
      if (std::all_of(reads, reads + kinds, [](const auto& r) { return r >= kReadsOfEach; }) && newest >= kCommitsSeen)
        enough = true;
    }
  };
  std::vector<std::thread> readers;
  for (int n = 0; n < kReaders; ++n) readers.emplace_back(read, n);
  // Not a measure of speed: only a guard, so that readers that can never reach their counts end the test.
  for (int waited = 0; !enough && failed == 0 && waited < 600; ++waited)
    std::this_thread::sleep_for(std::chrono::seconds(1));
  enough = true;
  for (std::thread& t : readers) t.join();
  writer.CloseInput();
  const std::string commits = writer.ReadLine();
  EXPECT_EQ(0, writer.Wait()) << "a commit of the writer failed";
  std::printf("listings of the values: %ld (torn %ld); of the links: %ld (torn %ld); path reads: %ld (torn %ld); the "
              "writer's commits: %s\n",
              reads[kValues].load(), torn[kValues].load(), reads[kLinks].load(), torn[kLinks].load(),
              reads[kPath].load(), torn[kPath].load(), commits.c_str());
  RecordProperty("listings", std::to_string(reads[kValues] + reads[kLinks]));
  EXPECT_EQ(0, failed);
  for (int kind = 0; kind < kinds; ++kind) EXPECT_GE(reads[kind], kReadsOfEach);
  EXPECT_GE(newest, kCommitsSeen) << "the reads saw too few of the writer's commits";
  EXPECT_EQ(0, torn[kValues]) << "a listing of the values showed two commits";
  EXPECT_EQ(0, torn[kLinks]) << "a listing of the links showed two commits";
  EXPECT_EQ(0, torn[kPath]) << "a path read showed two commits";
}

std::u16string ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BStr text;
  info->GetDescription(&text);
  return std::u16string(text.View());
}

// Two transactions begun before either commits change the same things: the first to commit wins, the other's
// commit fails whole with KSCI_E_NEWER_VALUE_EXIST naming the item and the property, and leaves the first's
// values in place. Changes to different rows, the bookkeeping stamp and changes begun after the first commit
// (or after the transaction's own flush) go through.
TEST_P(ConcurrencyTest, FirstCommitterWinsOnEachValueAndLink) {
  const GUID item = Id(1), other = Id(2), ctx = Id(3), role = Id(9);
  const StoreLinkKey link{item, other, GUID{}, role}, fresh{item, other, GUID{}, Id(10)};
  using Change = std::function<void(StoreTransaction&)>;
  auto write = [](const char16_t* name, int64_t v, StorePath path = {}) -> Change {
    return [=](StoreTransaction& t) { EXPECT_EQ(S_OK, t.WriteAttribute(Id(1), name, 0, path, Int(v))); };
  };
  struct Case {
    const char* what;
    Change first, second;
    const char16_t* names;  // what the failure names besides the item; null: no conflict
  } cases[] = {
      {"same value", write(u"_V", 10), write(u"_v", 20), u"_v"},
      {"same value at a context level", write(u"_V", 10, {ctx}), write(u"_V", 20, {ctx}), u"_V"},
      {"a deletion and a write",
       [](StoreTransaction& t) { EXPECT_EQ(S_OK, t.WriteAttribute(Id(1), u"_V", 0, {}, {})); }, write(u"_V", 20),
       u"_V"},
      {"different values", write(u"_A", 10), write(u"_B", 20), nullptr},
      {"one name at different levels", write(u"_V", 10), write(u"_V", 20, {ctx}), nullptr},
      {"the full-text stamp", write(u"_FTUPDATED", 10), write(u"_FTUPDATED", 20), nullptr},
      {"a link ended and its word changed",
       [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.DeleteLink(link, 0, 0, {})); },
       [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.UpdateLinkWord(link, 7, {})); }, u"link of role"},
      {"one link added twice", [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.AddLink(fresh, 0, 7, {})); },
       [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.AddLink(fresh, 0, 7, {})); }, u"link of role"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto t = Begin();
      StoreItem found;
      if (t->GetItem(item, &found) == KSCI_E_NOOBJECT) {
        ASSERT_EQ(S_OK, t->CreateItem(item, GUID{}));
        ASSERT_EQ(S_OK, t->CreateItem(other, GUID{}));
      }
      for (const char16_t* name : {u"_V", u"_A", u"_B", u"_FTUPDATED"}) {
        ASSERT_EQ(S_OK, t->WriteAttribute(item, name, 0, {}, Int(1)));
        ASSERT_EQ(S_OK, t->WriteAttribute(item, name, 0, {ctx}, Int(1)));
      }
      std::vector<StoreLink> live;
      ASSERT_EQ(S_OK, t->FindLinks(StoreLinkFilter{item, other, GUID{}, role}, {}, &live));
      if (live.empty()) { ASSERT_EQ(S_OK, t->AddLink(link, 0, 7, {})); }
      live.clear();
      ASSERT_EQ(S_OK, t->FindLinks(StoreLinkFilter{item, other, GUID{}, Id(10)}, {}, &live));
      if (!live.empty()) { ASSERT_EQ(S_OK, t->DeleteLink(fresh, 0, 0, {})); }
      ASSERT_EQ(S_OK, t->Commit());
    }
    auto first = Begin(), second = Begin();
    c.first(*first);
    c.second(*second);
    ASSERT_EQ(S_OK, first->Commit());
    if (!c.names) {
      EXPECT_EQ(S_OK, second->Commit());
      continue;
    }
    ASSERT_EQ(KSCI_E_NEWER_VALUE_EXIST, second->Commit());
    const std::u16string text = ErrorDescription();
    EXPECT_NE(std::u16string::npos, text.find(CvGuidToString(item))) << WideToUtf8(text);
    EXPECT_NE(std::u16string::npos, text.find(c.names)) << WideToUtf8(text);
    EXPECT_EQ(S_OK, second->Abort());
    auto t = Begin();
    StoreValue v;
    t->ReadAttribute(item, u"_V", {ctx}, &v);
    EXPECT_NE(20, v.i) << "the later commit's value was applied";
    std::vector<StoreLink> links;
    ASSERT_EQ(S_OK, t->FindLinks(StoreLinkFilter{item, other, GUID{}, std::nullopt, false, false}, {}, &links));
    for (const StoreLink& l : links) EXPECT_NE(7u, l.word) << "the later commit's link word was applied";
  }

  // Begun after the other's commit, or going on after its own flush: no conflict.
  auto early = Begin();
  auto late = Begin();
  ASSERT_EQ(S_OK, late->WriteAttribute(item, u"_V", 0, {}, Int(30)));
  ASSERT_EQ(S_OK, late->Flush());
  ASSERT_EQ(S_OK, late->WriteAttribute(item, u"_V", 0, {}, Int(31)));
  ASSERT_EQ(S_OK, late->Commit());
  ASSERT_EQ(S_OK, early->Abort());
  auto after = Begin();
  ASSERT_EQ(S_OK, after->WriteAttribute(item, u"_V", 0, {}, Int(32)));
  EXPECT_EQ(S_OK, after->Commit());
}

// A set that mostly makes new items (whose rows no other commit can have changed) still checks the few rows of older
// items it changes: the loser's commit fails whole, whether its older change came before or after its new items
// and whether its set moved into the spill or stayed in memory.
TEST_P(ConcurrencyTest, FirstCommitterWinsBesideNewItems) {
  const GUID item = Id(31), other = Id(32), role = Id(33);
  const StoreLinkKey link{item, other, GUID{}, role};
  {
    auto t = Begin();
    ASSERT_EQ(S_OK, t->CreateItem(item, GUID{}));
    ASSERT_EQ(S_OK, t->CreateItem(other, GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, u"_V", 0, {}, Int(1)));
    ASSERT_EQ(S_OK, t->AddLink(link, 0, 7, {}));
    ASSERT_EQ(S_OK, t->Commit());
  }
  struct SpillBoundBack {
    ~SpillBoundBack() { StoreSetSpillRows(0); }
  } spillBoundBack;
  using Change = std::function<HRESULT(StoreTransaction&, int64_t)>;
  struct Case {
    const char* what;
    Change change;
    const char16_t* names;  // what the failure names besides the item
  } cases[] = {
      {"a value", [&](StoreTransaction& t, int64_t v) { return t.WriteAttribute(item, u"_V", 0, {}, Int(v)); }, u"_V"},
      {"a link's word",
       [&](StoreTransaction& t, int64_t v) { return t.UpdateLinkWord(link, static_cast<uint32_t>(v), {}); },
       u"link of role"},
  };
  uint32_t made = 100;
  auto makeNewItems = [&](StoreTransaction& t) {
    const GUID folder = Id(made++);
    ASSERT_EQ(S_OK, t.CreateItem(folder, GUID{}));
    for (int n = 0; n < 5; ++n) {
      const GUID child = Id(made++);
      ASSERT_EQ(S_OK, t.CreateItem(child, GUID{}));
      ASSERT_EQ(S_OK, t.WriteAttribute(child, u"_V", 0, {}, Int(n)));
      ASSERT_EQ(S_OK, t.AddLink({folder, child, GUID{}, role}, 0, 7, {}));
    }
  };
  for (const Case& c : cases) {
    for (bool olderFirst : {true, false}) {
      for (size_t spillRows : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(std::string(c.what) + (olderFirst ? ", changed first" : ", changed last") +
                     (spillRows ? ", spilled" : ", in memory"));
        StoreSetSpillRows(spillRows);
        auto first = Begin(), second = Begin();
        ASSERT_EQ(S_OK, c.change(*first, 10));
        if (olderFirst) ASSERT_EQ(S_OK, c.change(*second, 20));
        makeNewItems(*second);
        if (!olderFirst) ASSERT_EQ(S_OK, c.change(*second, 20));
        ASSERT_EQ(S_OK, first->Commit());
        ASSERT_EQ(KSCI_E_NEWER_VALUE_EXIST, second->Commit());
        const std::u16string text = ErrorDescription();
        EXPECT_NE(std::u16string::npos, text.find(CvGuidToString(item))) << WideToUtf8(text);
        EXPECT_NE(std::u16string::npos, text.find(c.names)) << WideToUtf8(text);
        EXPECT_EQ(S_OK, second->Abort());
        StoreSetSpillRows(0);
        auto t = Begin();
        StoreValue v;
        ASSERT_EQ(S_OK, t->ReadAttribute(item, u"_V", {}, &v));
        EXPECT_NE(20, v.i) << "the later commit's value was applied";
        std::vector<StoreLink> links;
        ASSERT_EQ(S_OK, t->FindLinks(StoreLinkFilter{item, other, GUID{}, role}, {}, &links));
        ASSERT_EQ(1u, links.size());
        EXPECT_NE(20u, links[0].word) << "the later commit's link word was applied";
        StoreItem none;
        EXPECT_EQ(KSCI_E_NOOBJECT, t->GetItem(Id(made - 1), &none)) << "the later commit's new items were applied";
      }
    }
  }
}

// The first-committer check counts from the transaction's start, not from its last flush: a value it read (or a
// link it saw) before another commit changed it, then changed after a flush of something unrelated, must not
// overwrite that commit unseen. Its own flushed changes never count against it.
TEST_P(ConcurrencyTest, FirstCommitterCountsFromTheStartAcrossFlushes) {
  const GUID item = Id(21), other = Id(22), role = Id(23);
  const StoreLinkKey link{item, other, GUID{}, role};
  {
    auto t = Begin();
    ASSERT_EQ(S_OK, t->CreateItem(item, GUID{}));
    ASSERT_EQ(S_OK, t->CreateItem(other, GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(item, u"_V", 0, {}, Int(1)));
    ASSERT_EQ(S_OK, t->AddLink(link, 0, 7, {}));
    ASSERT_EQ(S_OK, t->Commit());
  }
  using Change = std::function<HRESULT(StoreTransaction&)>;
  const Change writeValue = [&](StoreTransaction& t) { return t.WriteAttribute(item, u"_V", 0, {}, Int(20)); };
  const Change changeWord = [&](StoreTransaction& t) { return t.UpdateLinkWord(link, 20, {}); };
  struct Case {
    const char* what;
    Change change;
  } cases[] = {{"a value", writeValue}, {"a link's word", changeWord}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = Begin();
    StoreValue seen;
    ASSERT_EQ(S_OK, reader->ReadAttribute(item, u"_V", {}, &seen));
    // Another transaction changes the value and the link after the reader began.
    {
      auto t = Begin();
      ASSERT_EQ(S_OK, t->WriteAttribute(item, u"_V", 0, {}, Int(10 + round)));
      ASSERT_EQ(S_OK, t->UpdateLinkWord(link, 10 + round, {}));
      ASSERT_EQ(S_OK, t->Commit());
    }
    // The reader flushes something unrelated (twice), then changes what the other commit changed.
    for (int flush = 0; flush < 2; ++flush) {
      ASSERT_EQ(S_OK, reader->WriteAttribute(other, u"_A", 0, {}, Int(round * 10 + flush)));
      ASSERT_EQ(S_OK, reader->Flush());
    }
    ASSERT_EQ(S_OK, c.change(*reader));
    EXPECT_EQ(KSCI_E_NEWER_VALUE_EXIST, reader->Commit()) << "the other commit's change was overwritten unseen";
    EXPECT_EQ(S_OK, reader->Abort());
    auto check = Begin();
    StoreValue v;
    ASSERT_EQ(S_OK, check->ReadAttribute(item, u"_V", {}, &v));
    EXPECT_EQ(10 + round, v.i);
    std::vector<StoreLink> links;
    ASSERT_EQ(S_OK, check->FindLinks(StoreLinkFilter{item, other, GUID{}, role}, {}, &links));
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(static_cast<uint32_t>(10 + round), links[0].word);
    ++round;
  }
  // Its own flushed changes of the same value and link, flushed again and committed: no conflict.
  auto own = Begin();
  for (int flush = 0; flush < 3; ++flush) {
    ASSERT_EQ(S_OK, own->WriteAttribute(item, u"_V", 0, {}, Int(40 + flush)));
    ASSERT_EQ(S_OK, own->UpdateLinkWord(link, 40 + flush, {}));
    ASSERT_EQ(S_OK, own->Flush());
  }
  ASSERT_EQ(S_OK, own->WriteAttribute(item, u"_V", 0, {}, Int(50)));
  EXPECT_EQ(S_OK, own->Commit());
}

// A commit that changes many existing values checks them part by part (its memory stays bounded): a value or an
// item changed by another commit far into the set is still found, and nothing of the set is applied. The set
// spans more than one part on either back end (a server's parts are larger).
TEST_P(ConcurrencyTest, FirstCommitterWinsFarIntoALargeChangeSet) {
  const uint32_t kItems = GetParam() == StoreBackend::Postgres ? 40000 : 20000;
  auto item = [](uint32_t n) { return Id(100000 + n); };
  {
    auto t = Begin();
    for (uint32_t n = 0; n < kItems; ++n) {
      ASSERT_EQ(S_OK, t->CreateItem(item(n), GUID{}));
      ASSERT_EQ(S_OK, t->WriteAttribute(item(n), u"_V", 0, {}, Int(n)));
    }
    ASSERT_EQ(S_OK, t->Commit());
  }
  struct Case {
    const char* what;
    std::function<void(StoreTransaction&)> other;
    uint32_t named;
  } cases[] = {
      {"a value", [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.WriteAttribute(item(kItems - 7), u"_V", 0, {}, Int(-1))); },
       kItems - 7},
      {"a purged item", [&](StoreTransaction& t) { EXPECT_EQ(S_OK, t.PurgeItem(item(kItems - 3))); }, kItems - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto large = Begin();
    for (uint32_t n = 0; n < kItems; ++n) ASSERT_EQ(S_OK, large->WriteAttribute(item(n), u"_V", 0, {}, Int(n + 1)));
    {
      auto other = Begin();
      c.other(*other);
      ASSERT_EQ(S_OK, other->Commit());
    }
    ASSERT_EQ(KSCI_E_NEWER_VALUE_EXIST, large->Commit());
    EXPECT_NE(std::u16string::npos, ErrorDescription().find(CvGuidToString(item(c.named)))) << WideToUtf8(ErrorDescription());
    EXPECT_EQ(S_OK, large->Abort());
    auto check = Begin();
    StoreValue v;
    ASSERT_EQ(S_OK, check->ReadAttribute(item(0), u"_V", {}, &v));
    EXPECT_EQ(0, v.i) << "part of the failed commit was applied";
  }
}

// Makes the store's back end refuse every new attribute row holding the integer n: a commit that writes one fails
// inside the back end (when its rows reach it), not in the engine's own checks.
void RefuseInteger(StoreBackend backend, const TestStorePlace& place, int64_t n) {
  const std::string value = std::to_string(n);
  if (backend == StoreBackend::Postgres) {
    ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER TABLE " + place.Schema() + ".attrs ADD CONSTRAINT refused CHECK "
                                            "(ival IS DISTINCT FROM " + value + ") NOT VALID"));
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(place.SqlitePath().c_str(), &db));
  const std::string sql = "CREATE TRIGGER refused BEFORE INSERT ON attrs WHEN NEW.val = " + value +
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

// Commits that come while another is being written are written together next, with one moment, and each stays
// whole or absent on its own: of two that change one value (both begun before either committed) the first wins and
// the other fails as it would alone; one whose rows the back end refuses leaves none of them; one beside them goes
// through. Four commits are queued behind one held inside its commit, then let go together.
TEST_P(ConcurrencyTest, CommitsWrittenTogetherStayWholeAndApart) {
  const GUID shared = Id(61), held = Id(62), apart = Id(63), refused = Id(64);
  {
    auto t = Begin();
    ASSERT_EQ(S_OK, t->CreateItem(shared, GUID{}));
    ASSERT_EQ(S_OK, t->CreateItem(held, GUID{}));
    ASSERT_EQ(S_OK, t->WriteAttribute(shared, u"_V", 0, {}, Int(0)));
    ASSERT_EQ(S_OK, t->Commit());
  }
  RefuseInteger(GetParam(), place_, 666);
  auto first = Begin();
  ASSERT_EQ(S_OK, first->WriteAttribute(held, u"_V", 0, {}, Int(1)));
  std::vector<std::unique_ptr<StoreTransaction>> queued;
  for (int64_t v : {10, 20}) {
    queued.push_back(Begin());
    ASSERT_EQ(S_OK, queued.back()->WriteAttribute(shared, u"_V", 0, {}, Int(v)));
  }
  queued.push_back(Begin());
  ASSERT_EQ(S_OK, queued.back()->CreateItem(apart, GUID{}));
  ASSERT_EQ(S_OK, queued.back()->WriteAttribute(apart, u"_V", 0, {}, Int(3)));
  queued.push_back(Begin());
  ASSERT_EQ(S_OK, queued.back()->CreateItem(refused, GUID{}));
  ASSERT_EQ(S_OK, queued.back()->WriteAttribute(refused, u"_A", 0, {}, Int(5)));
  ASSERT_EQ(S_OK, queued.back()->WriteAttribute(refused, u"_V", 0, {}, Int(666)));

  std::promise<void> entered, release;
  inside::entered = &entered;
  inside::release = release.get_future().share();
  StoreSetCommitProbe(&inside::Probe);
  auto firstCommit = std::async(std::launch::async, [&] { return first->Commit(); });
  entered.get_future().wait();
  std::vector<std::future<HRESULT>> commits;
  for (auto& t : queued) commits.push_back(std::async(std::launch::async, [&t] { return t->Commit(); }));
  // A guard only: the four are queued at once unless something holds them elsewhere.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (store_->QueuedCommits() < queued.size() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const size_t waiting = store_->QueuedCommits();
  release.set_value();
  EXPECT_EQ(S_OK, firstCommit.get());
  std::vector<HRESULT> results;
  for (auto& c : commits) results.push_back(c.get());
  StoreSetCommitProbe(nullptr);
  ASSERT_EQ(queued.size(), waiting) << "the commits did not queue behind the one being written";

  // Of the two on one value, exactly one won; the other fails as the loser of two commits does.
  ASSERT_TRUE((results[0] == S_OK) != (results[1] == S_OK)) << std::hex << results[0] << " " << results[1];
  const int winner = results[0] == S_OK ? 0 : 1;
  EXPECT_EQ(KSCI_E_NEWER_VALUE_EXIST, results[1 - winner]);
  EXPECT_EQ(S_OK, results[2]);
  EXPECT_TRUE(FAILED(results[3])) << "the back end took a row it refuses";
  auto check = Begin();
  StoreValue v;
  StoreAttribute sharedRow, apartRow, heldRow;
  ASSERT_EQ(S_OK, check->ReadAttribute(shared, u"_V", {}, &v, &sharedRow));
  EXPECT_EQ(winner == 0 ? 10 : 20, v.i);
  ASSERT_EQ(S_OK, check->ReadAttribute(apart, u"_V", {}, &v, &apartRow));
  EXPECT_EQ(3, v.i);
  StoreItem none;
  EXPECT_EQ(KSCI_E_NOOBJECT, check->GetItem(refused, &none)) << "part of the refused commit was written";
  ASSERT_EQ(S_FALSE, check->ReadAttribute(refused, u"_A", {}, &v));
  // The winner and the one beside it were written in one group, after the held commit.
  ASSERT_EQ(S_OK, check->ReadAttribute(held, u"_V", {}, &v, &heldRow));
  EXPECT_EQ(sharedRow.written, apartRow.written) << "the queued commits were not written together";
  EXPECT_LT(heldRow.written, sharedRow.written);
  for (auto& t : queued) t->Abort();
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrencyTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
