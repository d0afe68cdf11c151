// A full-text search over 10,000 text documents as the vault server runs it: the search client
// (CKSContentIndexQuery) against the real index service (ftindexsvc, started through a service manager on a
// temporary state root), one content term of two words, every object ID found read over the remote calls: the
// one-call search on the connection the vault server keeps, and the step-by-step calls on a connection made per
// search (as the vault server searched before) or made once. Against them, a plain FTS5 query of the same match
// expression on the same index database reading the same rows (the object IDs of the data store), and the bare
// FTS5 match reading rowids only. The index is written once before the service starts.
#include "contentindex/CKSContentIndexQuery.h"
#include "CKSError.h"
#include "FtsIndexStore.h"
#include "FtsQueryText.h"
#include "contentindex/KsContentIndexConnections.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>
#include <Services/Services.h>
#include <ftindex/FtIndexIds.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kDocuments = 10000;
constexpr unsigned kWordsPerDocument = 200;
constexpr unsigned kVocabulary = 3000;

std::string Word(unsigned n) {
  std::string word = "w";
  do {
    word += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n);
  return word;
}

// Two words of the middle of the vocabulary: both occur together in a few hundred documents.
const std::string kSearched = Word(40) + " " + Word(60);

int Run(const char* program, const char* argument) {
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The state root with the index written, a running manager with the service registered, and this thread in the
// multi-threaded apartment. Made once, ended at exit.
struct Setting {
  CvTempStateRoot root;
  std::string path;
  pid_t manager = -1;

  Setting() {
    std::string dir;
    if (CvStateDir("ftindex", &dir) != 0) std::abort();
    path = dir + "/index.db";
    {
      FtsIndexStore index;
      if (FAILED(index.Open(path))) std::abort();
      std::mt19937 random(7);
      std::vector<double> weights;
      for (unsigned i = 0; i < kVocabulary; ++i) weights.push_back(1.0 / (i + 1));
      std::discrete_distribution<unsigned> pick(weights.begin(), weights.end());
      for (unsigned d = 0; d < kDocuments; ++d) {
        std::string body;
        for (unsigned w = 0; w < kWordsPerDocument; ++w) body += Word(pick(random)) + ' ';
        const GUID id{d, 1, 2, {}};
        if (FAILED(index.Put(u"Main", id, {Utf8ToWide("doc" + std::to_string(d) + ".txt"), u"", Utf8ToWide(body)})))
          std::abort();
      }
    }
    unsetenv("NOTIFY_SOCKET");
    if (!CvRpcLoaded()) std::abort();
    manager = fork();
    if (manager == 0) {
      execl(VAULTSVC_BENCH_SERVICE_MANAGER, VAULTSVC_BENCH_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    SC_HANDLE scm = nullptr;
    for (int i = 0; i < 6000 && !(scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!scm) std::abort();
    CloseServiceHandle(scm);
    if (Run(VAULTSVC_BENCH_FTINDEX_PROGRAM, "-RegServer") != 0) std::abort();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::abort();
  }
  ~Setting() {
    CoUninitialize();
    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
  }
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

// What a search of the repository costs: the query and its first batch in one call on the kept connection.
void BM_ClientSearch(benchmark::State& state) {
  TheSetting();
  const std::u16string text = Utf8ToWide(kSearched);
  KsContentIndexConnections::Clear();
  size_t found = 0;
  for (auto _ : state) {
    CKSError error;
    edm::CKSContentIndexQuery query;
    std::vector<GUID> ids;
    if (FAILED(query.AddDocumentContentTerm(text.c_str(), false)) ||
        FAILED(query.Search(error, true, u"", u"", u"", u"", u"Main", u"BENCHPC", &ids))) {
      state.SkipWithError("the index service did not answer");
      break;
    }
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
  KsContentIndexConnections::Clear();
}

// The step-by-step calls on a connection made for each search.
void BM_ClientSearchStepByStep(benchmark::State& state) {
  TheSetting();
  const std::u16string text = Utf8ToWide(kSearched);
  size_t found = 0;
  for (auto _ : state) {
    CKSError error;
    edm::CKSContentIndexQuery query;
    std::vector<GUID> ids;
    if (FAILED(query.AddDocumentContentTerm(text.c_str(), false)) ||
        FAILED(query.Connect(error, true, u"", u"", u"", u"")) ||
        FAILED(query.Execute(error, false, u"Main", u"BENCHPC"))) {
      state.SkipWithError("the index service did not answer");
      break;
    }
    HRESULT hr = S_OK;
    do {
      const GUID* batch = nullptr;
      ULONG got = 0;
      hr = query.FetchResults(error, &batch, &got);
      if (FAILED(hr)) break;
      ids.insert(ids.end(), batch, batch + got);
    } while (hr == S_OK);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

// The same search on one connection made before: what the search costs without the activation of the index
// server's query object (a search of the repository connects once per search).
void BM_ClientSearchConnected(benchmark::State& state) {
  TheSetting();
  const std::u16string text = Utf8ToWide(kSearched);
  CKSError error;
  edm::CKSContentIndexQuery query;
  if (FAILED(query.AddDocumentContentTerm(text.c_str(), false)) ||
      FAILED(query.Connect(error, true, u"", u"", u"", u""))) {
    state.SkipWithError("the index service did not answer");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    std::vector<GUID> ids;
    if (FAILED(query.Execute(error, false, u"Main", u"BENCHPC"))) {
      state.SkipWithError("the index service did not answer");
      break;
    }
    HRESULT hr = S_OK;
    do {
      const GUID* batch = nullptr;
      ULONG got = 0;
      hr = query.FetchResults(error, &batch, &got);
      if (FAILED(hr)) break;
      ids.insert(ids.end(), batch, batch + got);
    } while (hr == S_OK);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

// The same rows the index service reads for the search: the object IDs of the data store whose text matches the
// expression the service builds from the term.
void BM_PlainFts5ObjectIds(benchmark::State& state) {
  Setting& setting = TheSetting();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(setting.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT objects.oid FROM texts JOIN objects ON objects.row = texts.rowid"
                     " WHERE texts MATCH ?1 AND objects.store = ?2 ORDER BY texts.rowid",
                     -1, &stmt, nullptr);
  const std::string match = FtsQueryText::Build({{FtsField::kContent, Utf8ToWide(kSearched), 0}});
  size_t found = 0;
  for (auto _ : state) {
    std::vector<GUID> ids;
    sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "Main", -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      GUID id{};
      if (sqlite3_column_bytes(stmt, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(stmt, 0), sizeof id);
      ids.push_back(id);
    }
    sqlite3_reset(stmt);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

void BM_PlainFts5(benchmark::State& state) {
  Setting& setting = TheSetting();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(setting.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM texts WHERE texts MATCH ?1", -1, &stmt, nullptr);
  size_t found = 0;
  for (auto _ : state) {
    std::vector<sqlite3_int64> rows;
    sqlite3_bind_text(stmt, 1, kSearched.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    found = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["found"] = static_cast<double>(found);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

BENCHMARK(BM_ClientSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientSearchStepByStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientSearchConnected)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFts5ObjectIds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFts5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
