// The data server's file work against plain file calls in the same run: writing and reading back a content
// stream through the stream service (64 KB and 4 MB) against write()/read() of a plain file, and preparing a
// backup of a database of 10,000 items against copying its file (the copy synced, renamed into place and its
// folder synced, as durable as the backup). Results carry "x_file", their time as a multiple of the plain
// baseline measured just before them.
#include "DataServer.h"
#include "DataServerConfig.h"
#include "Store.h"
#include "StreamService.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineServer.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, double>& ServerBaselines() {
  static std::map<std::string, double> b;
  return b;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StreamRoundTrip_File(benchmark::State& state) {
  CvTempStateRoot root;
  std::vector<char> data(static_cast<size_t>(state.range(0)), 'x'), back(data.size());
  const std::string path = root.path() + "/plain";
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
    benchmark::DoNotOptimize(::pread(fd, back.data(), back.size(), 0));
    ::close(fd);
    total += SecondsSince(start);
  }
  ServerBaselines()["stream" + std::to_string(state.range(0))] = total / state.iterations();
}

void BM_StreamRoundTrip_Engine(benchmark::State& state) {
  CvTempStateRoot root;
  ComPtr<IKSStreamService> streams;
  StreamServiceCreate(root.path() + "/streams", root.path(), IID_IKSStreamService, reinterpret_cast<void**>(&streams));
  std::vector<char> data(static_cast<size_t>(state.range(0)), 'x'), back(data.size());
  const GUID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ComPtr<IStream> s;
    streams->Open(id, u"CONT", 2, IID_IStream, reinterpret_cast<void**>(&s));
    ULARGE_INTEGER zero{};
    s->SetSize(zero);
    ULONG done = 0;
    s->Write(data.data(), static_cast<ULONG>(data.size()), &done);
    LARGE_INTEGER begin{};
    s->Seek(begin, STREAM_SEEK_SET, nullptr);
    s->Read(back.data(), static_cast<ULONG>(back.size()), &done);
    total += SecondsSince(start);
  }
  double baseline = ServerBaselines()["stream" + std::to_string(state.range(0))];
  if (baseline > 0) state.counters["x_file"] = total / state.iterations() / baseline;
}

// A registered data store of 10,000 items, bound to a data server.
struct BackupSetup {
  CvTempStateRoot root;
  ComPtr<IKSDataServerMaintenance> server;
  std::string database;

  BackupSetup() {
    const std::u16string key = u"SOFTWARE\\Bench\\Installed DataStores\\B1";
    DataServerConfig::Register(key, Utf8ToWide(root.path() + "/streams"), Utf8ToWide(root.path() + "/data"));
    DataServerCreate(nullptr, IID_IKSDataServerMaintenance, reinterpret_cast<void**>(&server));
    BSTR k = SysAllocString(key.c_str());
    server->CreateDatabase(k);
    server->Open(k, nullptr);
    SysFreeString(k);
    database = root.path() + "/data/B1.hdb";
    std::shared_ptr<Store> store;
    Store::Open(database, false, &store);
    std::unique_ptr<StoreTransaction> t;
    store->Begin(nullptr, {}, &t);
    for (uint32_t i = 1; i <= 10000; ++i) t->CreateItem(GUID{i, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}}, GUID_NULL);
    t->Commit();
  }
};

// Copies from beside to, syncs the copy, renames it over to and syncs the folder, as the backup does with its
// target.
void CopyDurably(const std::string& from, const std::string& to) {
  const std::string part = to + ".part";
  std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing);
  const int fd = ::open(part.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
  std::filesystem::rename(part, to);
  const int folder = ::open(std::filesystem::path(to).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::fsync(folder) != 0) std::abort();
  ::close(folder);
}

void BM_Backup_FileCopy(benchmark::State& state) {
  BackupSetup setup;
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CopyDurably(setup.database, setup.root.path() + "/copy.hdb");
    total += SecondsSince(start);
  }
  ServerBaselines()["backup"] = total / state.iterations();
}

void BM_Backup_Engine(benchmark::State& state) {
  BackupSetup setup;
  BSTR location = SysAllocString(Utf8ToWide(setup.root.path() + "/backup").c_str());
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(setup.server->PrepareBackup(location, nullptr));
    total += SecondsSince(start);
  }
  SysFreeString(location);
  if (ServerBaselines()["backup"] > 0) state.counters["x_file"] = total / state.iterations() / ServerBaselines()["backup"];
}

}  // namespace

BENCHMARK(BM_StreamRoundTrip_File)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_StreamRoundTrip_Engine)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_Backup_FileCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup_Engine)->Unit(benchmark::kMillisecond);
