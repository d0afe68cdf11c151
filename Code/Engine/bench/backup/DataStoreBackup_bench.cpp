// Backup and restore of a large data store against copying its database file with the file system, in the same
// run, on one data store built once (documents: items with a name, a number and a page of notes; their content
// stream files are not part of the engine's backup, so neither side copies them):
//   BM_Backup_FileCopy    the database file copied beside itself, synced and renamed into place, its folder synced
//                         (as the backup makes its target durable)
//   BM_Backup_Engine      the data server's backup of the bound data store; "x_copy" = its time / the copy's
//   BM_Restore_FileCopy   the backup file copied over another data store's database file the same way (as the
//                         restore does)
//   BM_Restore_Engine     the data server's restore of that backup into the other data store; "x_copy" likewise
//   BM_ClientCommits/0    five clients committing one document each per transaction, for two seconds
//   BM_ClientCommits/1    the same five clients while the data server takes a backup; "commits_per_s" and
//                         "x_quiet" = the clients' pace during the backup / their pace without it
// Flags beside Google Benchmark's: --megabytes=N, the database's size (default 1024, or 256 when the disk of the
// temporary folder has less than 12 GB free). The data store lives in a temporary state root removed at exit.
#include "DataServer.h"
#include "DataServerConfig.h"
#include "DataServerStores.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineServer.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr int kClients = 5;
const GUID kDocumentClass = {0x5e1f0a21, 0x7c3b, 0x4d2e, {0x9a, 0x10, 0x42, 0x6b, 0x11, 0xc0, 0xde, 0x01}};

uint64_t g_megabytes = 0;  // 0: chosen by the free disk space

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, double>& Baselines() {
  static std::map<std::string, double> b;
  return b;
}

uint64_t FreeBytes(const std::string& folder) {
  struct statvfs st {};
  return ::statvfs(folder.c_str(), &st) == 0 ? uint64_t{st.f_bavail} * st.f_frsize : 0;
}

// Copies from to to + ".part" with the file system's own copy, syncs the copy, renames it over to and syncs the
// folder: as durable as the work it stands beside.
void CopyFile(const std::string& from, const std::string& to) {
  const std::string part = to + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing);
  const int fd = ::open(part.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
  fs::rename(part, to);
  const int folder = ::open(fs::path(to).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::fsync(folder) != 0) std::abort();
  ::close(folder);
}

// 0 for a file that is not there.
uint64_t SizeOf(const std::string& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

std::u16string Notes(uint64_t n) {
  std::u16string text(3000, u' ');
  uint64_t x = n * 0x9E3779B97F4A7C15ULL + 1;
  for (char16_t& c : text) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char16_t>(u'a' + x % 26);
  }
  return text;
}

// One document (an item of its own with its attributes) per call, under a fresh ID.
HRESULT WriteDocument(StoreTransaction& t, const GUID& id, uint64_t n, const std::u16string& notes) {
  HRESULT hr = t.CreateItem(id, kDocumentClass);
  StoreValue name, number, text;
  name.vt = VT_BSTR, name.s = u"Document " + Utf8ToWide(std::to_string(n));
  number.vt = VT_I4, number.i = static_cast<int64_t>(n);
  text.vt = VT_BSTR, text.s = notes;
  if (SUCCEEDED(hr)) hr = t.WriteAttribute(id, u"Name", 0, {}, name);
  if (SUCCEEDED(hr)) hr = t.WriteAttribute(id, u"Number", 0, {}, number);
  if (SUCCEEDED(hr)) hr = t.WriteAttribute(id, u"Notes", 0, {}, text);
  return hr;
}

// The data store "Docs" of the size asked for, bound to a data server, with nothing left in its write-ahead log;
// a second registered data store "Copy" that nothing opens, the target of the restores.
class BackupBench {
 public:
  BackupBench() {
    const uint64_t megabytes = g_megabytes ? g_megabytes : FreeBytes(root_.path()) >= 12 * 1024 * kMegabyte ? 1024 : 256;
    std::fprintf(stderr, "data store of %llu MB under %s\n", static_cast<unsigned long long>(megabytes),
                 root_.path().c_str());
    Register(kDocsKey, "docs");
    Register(kCopyKey, "copy");
    database_ = root_.path() + "/docs/data/Docs.hdb";
    restored_ = root_.path() + "/copy/data/Copy.hdb";
    backupFolder_ = root_.path() + "/backup";
    DataServerCreate(nullptr, IID_IKSDataServerMaintenance, reinterpret_cast<void**>(&docs_));
    DataServerCreate(nullptr, IID_IKSDataServerMaintenance, reinterpret_cast<void**>(&copy_));
    if (!docs_ || !copy_ || FAILED(docs_->CreateDatabase(BStr(kDocsKey).Get())) ||
        FAILED(docs_->Open(BStr(kDocsKey).Get(), nullptr)) ||
        FAILED(DataServerStores::Acquire(database_, false, &store_))) {
      std::abort();
    }
    Fill(megabytes * kMegabyte);
  }
  ~BackupBench() {
    docs_.Reset();
    copy_.Reset();
    store_.reset();
  }

  // Documents in transactions of a thousand until the database file holds bytes.
  void Fill(uint64_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    while (SizeOf(database_) + SizeOf(database_ + "-wal") < bytes) {
      std::unique_ptr<StoreTransaction> t;
      if (FAILED(store_->Begin(nullptr, {}, &t))) std::abort();
      for (int k = 0; k < 1000; ++k, ++filled_) {
        if (FAILED(WriteDocument(*t, Id(0, filled_), filled_, Notes(filled_)))) std::abort();
      }
      if (FAILED(t->Commit())) std::abort();
    }
    Checkpoint();
    std::fprintf(stderr, "%llu documents, %llu MB, built in %.1f s\n", static_cast<unsigned long long>(filled_),
                 static_cast<unsigned long long>(fs::file_size(database_) / kMegabyte), SecondsSince(start));
  }

  // Moves what the write-ahead log holds into the database file: the file alone is then the whole data store.
  void Checkpoint() {
    auto lock = store_->Lock();
    if (sqlite3_wal_checkpoint_v2(store_->Db(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
      std::abort();
  }

  static GUID Id(uint32_t client, uint64_t n) {
    GUID id{static_cast<uint32_t>(n), static_cast<uint16_t>(n >> 32), static_cast<uint16_t>(client), {}};
    std::memcpy(id.Data4, "document", 8);
    return id;
  }

  CvTempStateRoot root_;
  ComPtr<IKSDataServerMaintenance> docs_, copy_;
  std::shared_ptr<Store> store_;
  std::string database_, restored_, backupFolder_;
  uint64_t filled_ = 0;
  uint64_t written_[kClients] = {};

  static constexpr char16_t kDocsKey[] = u"SOFTWARE\\Bench\\Installed DataStores\\Docs";
  static constexpr char16_t kCopyKey[] = u"SOFTWARE\\Bench\\Installed DataStores\\Copy";

 private:
  void Register(const std::u16string& key, const std::string& folder) {
    const std::string base = root_.path() + "/" + folder;
    if (FAILED(DataServerConfig::Register(key, Utf8ToWide(base + "/streams"), Utf8ToWide(base + "/data"))))
      std::abort();
  }
};

std::unique_ptr<BackupBench>& Holder() {
  static std::unique_ptr<BackupBench> bench;
  return bench;
}

BackupBench& Bench() {
  if (!Holder()) Holder() = std::make_unique<BackupBench>();
  return *Holder();
}

void SetRatio(benchmark::State& state, const std::string& baseline, double seconds) {
  const double base = Baselines()[baseline];
  if (base > 0 && state.iterations() > 0) state.counters["x_copy"] = seconds / state.iterations() / base;
}

void SetBytes(benchmark::State& state, const std::string& file) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
}

void BM_Backup_FileCopy(benchmark::State& state) {
  BackupBench& bench = Bench();
  const std::string copy = bench.root_.path() + "/copied.hdb";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CopyFile(bench.database_, copy);
    total += SecondsSince(start);
  }
  SetBytes(state, bench.database_);
  fs::remove(copy);
  Baselines()["backup"] = total / static_cast<double>(state.iterations());
}

void BM_Backup_Engine(benchmark::State& state) {
  BackupBench& bench = Bench();
  const BStr location(Utf8ToWide(bench.backupFolder_).c_str());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (FAILED(bench.docs_->PrepareBackup(location.Get(), nullptr))) state.SkipWithError("backup failed");
    total += SecondsSince(start);
  }
  SetBytes(state, bench.database_);
  SetRatio(state, "backup", total);
}

void BM_Restore_FileCopy(benchmark::State& state) {
  BackupBench& bench = Bench();
  const std::string backup = bench.backupFolder_ + "/Docs.hdb";
  if (!fs::exists(backup) && FAILED(bench.docs_->PrepareBackup(BStr(Utf8ToWide(bench.backupFolder_).c_str()).Get(),
                                                               nullptr))) {
    state.SkipWithError("no backup");
    return;
  }
  fs::create_directories(fs::path(bench.restored_).parent_path());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CopyFile(backup, bench.restored_);
    total += SecondsSince(start);
  }
  SetBytes(state, backup);
  Baselines()["restore"] = total / static_cast<double>(state.iterations());
}

void BM_Restore_Engine(benchmark::State& state) {
  BackupBench& bench = Bench();
  const BStr key(BackupBench::kCopyKey), folder(Utf8ToWide(bench.backupFolder_).c_str());
  if (!fs::exists(bench.backupFolder_ + "/Docs.hdb") && FAILED(bench.docs_->PrepareBackup(folder.Get(), nullptr))) {
    state.SkipWithError("no backup");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (FAILED(bench.copy_->Restore(key.Get(), folder.Get(), nullptr))) state.SkipWithError("restore failed");
    total += SecondsSince(start);
  }
  SetBytes(state, bench.restored_);
  SetRatio(state, "restore", total);
}

// Five clients commit one document per transaction each, on the data server's own database, for two seconds or
// while one backup runs; the commits counted are those that ended inside that span.
void BM_ClientCommits(benchmark::State& state) {
  BackupBench& bench = Bench();
  const bool backingUp = state.range(0) != 0;
  const BStr location(Utf8ToWide(bench.backupFolder_).c_str());
  const std::u16string notes = Notes(0).substr(0, 1000);
  double commits = 0, seconds = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false}, counting{false};
    std::atomic<uint64_t> counted{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        uint64_t& n = bench.written_[c];
        while (!stop) {
          std::unique_ptr<StoreTransaction> t;
          HRESULT hr = bench.store_->Begin(nullptr, {}, &t);
          ++n;
          if (SUCCEEDED(hr)) hr = WriteDocument(*t, BackupBench::Id(c + 1, n), n, notes);
          if (SUCCEEDED(hr)) hr = t->Commit();
          if (FAILED(hr)) ++failures;
          else if (counting) ++counted;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the clients at their pace
    counting = true;
    const auto start = std::chrono::steady_clock::now();
    if (backingUp) {
      if (FAILED(bench.docs_->PrepareBackup(location.Get(), nullptr))) state.SkipWithError("backup failed");
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    counting = false;
    seconds += SecondsSince(start);
    stop = true;
    for (std::thread& client : clients) client.join();
    commits += static_cast<double>(counted);
    if (failures) state.SkipWithError("a client's commit failed");
  }
  const double pace = seconds > 0 ? commits / seconds : 0;
  state.counters["commits_per_s"] = pace;
  if (!backingUp) Baselines()["commits"] = pace;
  if (backingUp && Baselines()["commits"] > 0) state.counters["x_quiet"] = pace / Baselines()["commits"];
}

// The number of --name=value, taken out of argv; 0 when absent.
uint64_t TakeNumber(int& argc, char** argv, const char* name) {
  const std::string prefix = std::string("--") + name + "=";
  uint64_t value = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      value = std::strtoull(argv[i] + prefix.size(), nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return value;
}

}  // namespace

BENCHMARK(BM_Backup_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Backup_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Restore_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Restore_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientCommits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  g_megabytes = TakeNumber(argc, argv, "megabytes");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Holder().reset();  // the data store's files go with their temporary root
  return 0;
}
