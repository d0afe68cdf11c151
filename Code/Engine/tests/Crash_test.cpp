// A child process commits a large transaction and is killed (SIGKILL) at random points while committing; every
// reopen must show all of the transaction or none of it, and the database must pass the integrity check. The
// same holds for a transaction's content streams killed before and after its commit.
#include "Store.h"
#include "StoreBackends.h"
#include "StreamFolder.h"
#include "StreamStaging.h"

#include <Base/StateRoot.h>
#include <TestSupport/HelperProcess.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCount = 1500;

struct ChildRun {
  bool committed = false;  // the child reported its commit as done
  int64_t commitMicros = 0;
};

// Runs the helper for one batch; kills it killAfterMicros after it starts committing, unless its commit has
// returned by then (< 0: let it finish). commitMicros is the commit's duration when it was not killed.
ChildRun RunChild(const std::string& db, uint32_t batch, int64_t killAfterMicros) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    std::string b = std::to_string(batch), n = std::to_string(kCount);
    execl(CV_ENGINE_CRASH_HELPER, CV_ENGINE_CRASH_HELPER, db.c_str(), b.c_str(), n.c_str(), nullptr);
    _exit(127);
  }
  close(fds[1]);
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != 'C') {
  }
  auto start = std::chrono::steady_clock::now();
  if (killAfterMicros >= 0) {
    const timespec wait{static_cast<time_t>(killAfterMicros / 1000000),
                        static_cast<long>(killAfterMicros % 1000000) * 1000};
    pollfd done{fds[0], POLLIN, 0};
    if (ppoll(&done, 1, &wait, nullptr) != 1) kill(pid, SIGKILL);
  }
  run.committed = read(fds[0], &c, 1) == 1 && c == 'D';
  run.commitMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

// The store the helper's <db> argument names: a file, or "pg:<server>|<database>|<user>|<schema>" with the
// password in $CV_ENGINE_HELPER_PASSWORD.
HRESULT ReopenStore(const std::string& db, std::shared_ptr<Store>* store) {
  if (db.rfind("pg:", 0) != 0) return Store::Open(db, false, store);
  std::vector<std::string> parts;
  size_t from = 3;
  for (size_t bar; (bar = db.find('|', from)) != std::string::npos; from = bar + 1) parts.push_back(db.substr(from, bar - from));
  parts.push_back(db.substr(from));
  const char* password = std::getenv("CV_ENGINE_HELPER_PASSWORD");
  return Store::OpenServer(PgAccount{parts[0], parts[1], parts[2], password ? password : ""},
                           Utf8ToWide(parts[3]), false, store);
}

// The helper's <db> argument for a fresh store on the back end, made here (empty), so that clients started at
// once do not race to create it.
std::string HelperStore(StoreBackend backend, const std::string& file) {
  std::shared_ptr<Store> made;
  if (backend == StoreBackend::Sqlite) {
    EXPECT_EQ(S_OK, Store::Open(file, true, &made));
    return file;
  }
  const PgTestAccount account = PgTestAccount::Make();
  const std::string schema = PgUniqueName("crash");
  setenv("CV_ENGINE_HELPER_PASSWORD", account.password.c_str(), 1);
  EXPECT_EQ(S_OK, Store::OpenServer(account.Account(), Utf8ToWide(schema), true, &made));
  const PgAccount a = account.Account();
  return "pg:" + a.server + "|" + a.database + "|" + a.user + "|" + schema;
}

// A killed client's server session outlives it for a moment: what the client had written into its socket (the
// last rows, even the COMMIT) is still read and run by the server, which notices the client is gone only after.
// Reading before that session has ended may see its commit land halfway through the reading, between two reads
// of one present-time transaction. So before a reopen, wait until no session of the store's account is left:
// the helpers' and the earlier reopens' alike. Nothing to wait for on the embedded store, where the kill ends all.
void WaitForServerSessionsToEnd(const std::string& db) {
  if (db.rfind("pg:", 0) != 0) return;
  const size_t userFrom = db.find('|', db.find('|') + 1) + 1;
  const std::string user = db.substr(userFrom, db.find('|', userFrom) - userFrom);
  std::unique_ptr<PgConnection> look = PgConnect(PgSuperuser());
  ASSERT_TRUE(look);
  // Bounded only so that a session that never ends fails the test instead of hanging it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    PgResult rows;
    ASSERT_EQ(S_OK, look->Exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1", {user}, &rows));
    if (rows.Text(0, 0) == "0") return;
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "a session of " << user << " never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The number of items of the batch (children of its root item's class) after a reopen.
// The items of the batch (the instances of its root item's class) after a reopen, read in *t, a transaction of the
// reopened store; the store's check in problems. The batch's root links to each of its items.
std::vector<GUID> ReopenedBatch(const std::string& db, uint32_t batch, std::vector<std::string>* problems,
                                std::unique_ptr<StoreTransaction>* t) {
  WaitForServerSessionsToEnd(db);
  std::shared_ptr<Store> store;
  EXPECT_EQ(S_OK, ReopenStore(db, &store));
  if (!store) return {};
  EXPECT_EQ(S_OK, store->Check(problems));
  EXPECT_EQ(S_OK, store->Begin(nullptr, {}, t));
  if (!*t) return {};
  GUID root{};
  root.Data1 = batch;
  root.Data2 = 0xFF;
  root.Data3 = 0xFFFF;
  root.Data4[0] = 0xC7;
  std::vector<GUID> ids;
  EXPECT_EQ(S_OK, (*t)->ListItems(&root, &ids));
  StoreLinkFilter children;
  children.parent = root;
  std::vector<StoreLink> links;
  EXPECT_EQ(S_OK, (*t)->FindLinks(children, {}, &links));
  EXPECT_EQ(ids.size(), links.size()) << "items and links of the batch disagree";
  return ids;
}

// The number of items of the batch after a reopen.
size_t BatchItems(const std::string& db, uint32_t batch, std::vector<std::string>* problems) {
  std::unique_ptr<StoreTransaction> t;
  return ReopenedBatch(db, batch, problems, &t).size();
}

class CrashBackendTest : public ::testing::TestWithParam<StoreBackend> {};

// On a server store the kill drops the client's connection mid-commit: the server must roll it back whole.
TEST_P(CrashBackendTest, KilledCommitsLeaveAllOrNothing) {
  CvTempStateRoot root;
  const std::string db = HelperStore(GetParam(), root.path() + "/crash.db");
  ChildRun full = RunChild(db, 1, -1);
  ASSERT_TRUE(full.committed);
  ASSERT_EQ(kCount, BatchItems(db, 1, nullptr));

  std::mt19937 rng(7);
  int survived = 0, lost = 0;
  // Kill points fall within 1.5 times a commit's duration. That duration changes with the machine's load, so each
  // commit the kill came too late for measures it again; and kills go on past the usual number (a server commit
  // goes over a socket and takes longer: fewer kills keep its run short) until one has landed inside a commit.
  const uint32_t usual = GetParam() == StoreBackend::Sqlite ? 14 : 7;
  int64_t commitMicros = full.commitMicros;
  for (uint32_t batch = 2; batch < 2 + usual || (lost == 0 && batch < 2 + 10 * usual); ++batch) {
    SCOPED_TRACE(batch);
    const int64_t delay = static_cast<int64_t>(rng() % (commitMicros * 3 / 2 + 1));
    ChildRun run = RunChild(db, batch, delay);
    if (run.committed) commitMicros = run.commitMicros;
    std::vector<std::string> problems;
    size_t n = BatchItems(db, batch, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(n == 0 || n == kCount) << n << " of " << kCount << " items survived";
    if (run.committed) {
      EXPECT_EQ(kCount, n) << "a reported commit was lost";
    }
    (n == kCount ? survived : lost)++;
  }
  EXPECT_EQ(kCount, BatchItems(db, 1, nullptr));
  // Both outcomes should occur, or the kill points did not fall inside commits.
  EXPECT_GT(lost, 0);
  RecordProperty("survived", survived);
}

TEST_P(CrashBackendTest, ClientProcessesCommittingAtOnceLoseNoWrite) {
  CvTempStateRoot root;
  const std::string db = HelperStore(GetParam(), root.path() + "/shared.db");
  std::vector<std::unique_ptr<CvHelperProcess>> clients;
  for (uint32_t batch : {31u, 32u, 33u})
    clients.push_back(std::make_unique<CvHelperProcess>(
        CV_ENGINE_CRASH_HELPER, std::vector<std::string>{db, std::to_string(batch), std::to_string(kCount)}));
  for (auto& client : clients) {
    ASSERT_TRUE(client->Started());
    EXPECT_EQ(client->ReadLine(), "CD");  // it began its commit, and the commit returned
    EXPECT_EQ(client->Wait(), 0);
  }
  for (uint32_t batch : {31u, 32u, 33u}) {
    SCOPED_TRACE(batch);
    std::vector<std::string> problems;
    EXPECT_EQ(kCount, BatchItems(db, batch, &problems));
    EXPECT_TRUE(problems.empty());
  }
}

// Runs the helper's group mode for the batch with writers threads: reads the commits it reports until it has
// reported a few, lets it go on for delayMicros, kills it and reads what it reported before it died. The number
// of commits each writer reported.
std::map<int, uint32_t> RunGroupChild(const std::string& db, uint32_t batch, int writers, int64_t delayMicros) {
  std::map<int, uint32_t> reported;
  int fds[2];
  if (pipe(fds) != 0) return reported;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    const std::string b = std::to_string(batch), w = std::to_string(writers);
    execl(CV_ENGINE_CRASH_HELPER, CV_ENGINE_CRASH_HELPER, "group", db.c_str(), b.c_str(), w.c_str(), nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  size_t lines = 0;
  auto readSome = [&](int timeoutMs) {
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<size_t>(got));
    lines += static_cast<size_t>(std::count(buffer, buffer + got, '\n'));
    return true;
  };
  while (lines < static_cast<size_t>(2 * writers) && readSome(-1)) {
  }
  const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicros);
  while (std::chrono::steady_clock::now() < killAt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
    if (!readSome(static_cast<int>(left.count()))) break;
  }
  kill(pid, SIGKILL);
  while (readSome(-1)) {
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::istringstream in(text);
  for (int w = 0; w >= 0;) {
    uint32_t n = 0;
    if (!(in >> w >> n)) break;
    reported[w] = std::max(reported[w], n + 1);
  }
  return reported;
}

// Many threads of one process commit at once, so that their commits are written and flushed in groups, and the
// process is killed meanwhile: after a reopen every commit it reported is there, and every commit there is whole
// (its item with both attributes and the link to it), each writer's commits a gapless run from its first.
TEST_P(CrashBackendTest, KilledGroupsOfCommitsLoseNoReportedCommitAndLeaveNoneHalfWritten) {
  CvTempStateRoot root;
  const std::string db = HelperStore(GetParam(), root.path() + "/groups.db");
  constexpr int kWriters = 16;
  std::mt19937 rng(11);
  constexpr uint32_t rounds = 8;  // both back ends: the server store groups its commits as the embedded one does
  for (uint32_t batch = 41; batch < 41 + rounds; ++batch) {
    SCOPED_TRACE(batch);
    const std::map<int, uint32_t> reported = RunGroupChild(db, batch, kWriters, rng() % 30000);
    ASSERT_FALSE(reported.empty()) << "the helper reported no commit";
    std::vector<std::string> problems;
    std::unique_ptr<StoreTransaction> t;
    const std::vector<GUID> ids = ReopenedBatch(db, batch, &problems, &t);
    ASSERT_TRUE(t);
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::map<int, std::set<uint32_t>> stored;
    for (const GUID& id : ids) {
      stored[id.Data2].insert(id.Data3);
      for (const char16_t* name : {u"Set._N", u"Set._W"}) {
        StoreValue v;
        EXPECT_EQ(S_OK, t->ReadAttribute(id, name, {}, &v)) << "an item without its attribute";
        EXPECT_EQ(static_cast<int64_t>(id.Data3), v.i);
      }
    }
    for (const auto& [writer, numbers] : stored) {
      const uint32_t count = static_cast<uint32_t>(numbers.size());
      EXPECT_EQ(count - 1, *numbers.rbegin()) << "writer " << writer << ": its commits are not a gapless run";
    }
    for (const auto& [writer, count] : reported) {
      const uint32_t kept = static_cast<uint32_t>(stored[writer].size());
      EXPECT_GE(kept, count) << "writer " << writer << ": a reported commit was lost";
      EXPECT_LE(kept, count + 1) << "writer " << writer << ": more commits than it made";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashBackendTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

// Stream mode of the helper: returns the child's wait status.
int RunStreamChild(const std::string& db, const std::string& streams, const char* content, const char* kill) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(CV_ENGINE_CRASH_HELPER, CV_ENGINE_CRASH_HELPER, "stream", db.c_str(), streams.c_str(), content, kill,
          nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a reopen shows of the helper's stream item: the attribute's text and the stream's content.
std::pair<std::string, std::string> StreamItemAfterReopen(const std::string& db, const std::string& streams,
                                                          const std::string& streamPath) {
  std::shared_ptr<Store> store;
  EXPECT_EQ(S_OK, Store::Open(db, false, &store));
  if (!store) return {};
  StreamStaging::SweepAbandoned(streams, *store);
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t))) return {};
  GUID id{};
  id.Data1 = 0x57;
  id.Data3 = 1;
  id.Data4[0] = 0xC7;
  StoreValue v;
  t->ReadAttribute(id, u"Set._V", {}, &v);
  return {std::string(v.s.begin(), v.s.end()), FileText(streamPath)};
}

}  // namespace

// A commit's stream files are published after its rows are durable; a process killed in between leaves the
// publication to the next open, so the streams always agree with the rows, and staged files of a transaction
// that never committed are swept.
TEST(CrashTest, StreamsOfAKilledCommitAgreeWithItsRowsAfterReopen) {
  CvTempStateRoot root;
  const std::string db = root.path() + "/streams.db", streams = root.path() + "/streams";
  GUID id{};
  id.Data1 = 0x57;
  id.Data3 = 1;
  id.Data4[0] = 0xC7;
  const std::string streamPath = StreamFolder(streams).StreamPath(id, u"CONT");
  int status = RunStreamChild(db, streams, "old", "none");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(FileText(streamPath), "old");

  struct Case {
    const char* content;
    const char* kill;
    const char* expected;  // the attribute and the stream after the reopen ("-": removed)
  };
  const Case cases[] = {
      {"new", "publish", "new"},  // committed: the reopen publishes the content
      {"newer", "commit", "new"}, // never committed: the content stays, the staged file goes
      {"-", "publish", "-"},      // a committed removal
      {"again", "none", "again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " killed at " + c.kill);
    const std::string before = FileText(streamPath);
    status = RunStreamChild(db, streams, c.content, c.kill);
    if (std::string(c.kill) == "none") {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      EXPECT_EQ(FileText(streamPath), before) << "the kill came after the stream was published";
    }
    auto [attribute, content] = StreamItemAfterReopen(db, streams, streamPath);
    EXPECT_EQ(attribute, c.expected);
    EXPECT_EQ(content, std::string(c.expected) == "-" ? "<missing>" : c.expected);
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(streams + "/~staging", ec)) << "staged files were left behind";
  }
}

// A purge of a history version removes the version's stream folder only once the purge is durable: a process
// killed before its commit keeps the version and its streams, one killed after it leaves the removal to the
// next open, so no stream outlives its purged item and no kept item loses one.
TEST(CrashTest, StreamsOfAKilledPurgeAgreeWithItsRowsAfterReopen) {
  struct Case {
    const char* kill;
    bool kept;  // the version and its stream after the reopen
  };
  const Case cases[] = {{"commit", true}, {"publish", false}, {"none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("killed at ") + c.kill);
    CvTempStateRoot root;
    const std::string db = root.path() + "/purge.db", streams = root.path() + "/streams";
    auto runChild = [&](const char* kill) {
      pid_t pid = fork();
      if (pid == 0) {
        execl(CV_ENGINE_CRASH_HELPER, CV_ENGINE_CRASH_HELPER, "purge", db.c_str(), streams.c_str(), kill, nullptr);
        _exit(127);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      return status;
    };
    int status = runChild("setup");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    GUID id{};
    id.Data1 = 0x58;
    id.Data3 = 1;
    id.Data4[0] = 0xC7;
    const StreamFolder folder(streams);
    ASSERT_EQ(FileText(folder.StreamPath(id, u"CONT")), "version");
    status = runChild(c.kill);
    if (std::string(c.kill) == "none") {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      EXPECT_EQ(FileText(folder.StreamPath(id, u"CONT")), "version") << "the stream went before the commit was durable";
    }

    std::shared_ptr<Store> store;
    ASSERT_EQ(S_OK, Store::Open(db, false, &store));
    std::unique_ptr<StoreTransaction> t;
    ASSERT_EQ(S_OK, store->Begin(nullptr, {}, &t));
    StoreItem item;
    EXPECT_EQ(c.kept ? S_OK : KSCI_E_NOOBJECT, t->GetItem(id, &item));
    std::error_code ec;
    EXPECT_EQ(c.kept, fs::exists(folder.ItemFolder(id), ec)) << "the version's stream folder";
    EXPECT_EQ(FileText(folder.StreamPath(id, u"CONT")), c.kept ? "version" : "<missing>");
  }
}
