// The vault server under load: client processes, each with client threads, activate KSLocalServer in a vault
// server (started in the foreground on a temporary state root with the data store "Main" and 4 apartments) and,
// for a bounded time, do units of work that write data rows: each opens a section, makes an object of the
// document class with its display name (an attribute) filed in the thread's own folder (a link), marks the
// transaction (Commit) and releases the section, which commits it (Commit alone only marks it). After the run each
// thread counts its folder's documents in a new section: every unit that answered success must be there.
// Baselines in the same run, doing the same units: one client thread in one process against the server, and one
// thread in this process with the object layer and the engine loaded in process (no server, no remote calls).
// Each server benchmark starts its own server and stops it at its end, so the pool size it reports is its own.
//
// Counters per benchmark: calls_per_s, p99_ms (the 99th-percentile latency of one call), rows_per_s (units of
// work committed, each one document with its attribute and its link; lost says how many were not found after),
// unit_p99_ms (the 99th-percentile latency of one whole unit), calls, failed (calls that answered a failure),
// unreturned (calls that had not returned by the end of the bounded time and its grace, and each thread of a
// client process that ended without its figures), lost (documents whose count read back in a new section differs
// from the units the thread saw succeed), pool (the apartments the server's pool held at its stop). The load
// benchmark adds x_baseline (its rows per second over the one-client baseline's), x_in_process (over the in-process
// engine's) and x_baseline_p99. Faults are counted, not asserted: a run with failed, unreturned or lost calls still
// reports its figures.
//
//   vaultsvc_bench [--seconds=N] [--processes=N] [--threads=N] [benchmark flags]   (5 s, 5 processes, 10 threads)
// The clients are this program again: vaultsvc_bench --client THREADS MILLISECONDS RESULTFILE TAG.
#include "CKSLocalServer.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComBase.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Rpc/Rpc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a client thread's last call may take after the bounded time before it counts as one that did not
// return; the parent allows a client process as long again before it ends it.
constexpr auto kGrace = std::chrono::seconds(30);
// How long the server may take to start or to stop.
constexpr auto kServerBound = std::chrono::seconds(60);

int loadSeconds = 5;
int loadProcesses = 5;
int loadThreads = 10;
std::string statePath;  // the temporary state root, inherited by the server and the clients

// What one client thread saw.
struct ThreadResult {
  std::vector<uint32_t> latencies;  // microseconds per call
  std::vector<uint32_t> units;      // microseconds per committed unit of work
  long failed = 0;
  HRESULT firstFailure = S_OK;
  long lost = 0;
  std::atomic<bool> done{false};
};

// Times one call into result; true when it succeeded.
template <class Call>
bool Timed(ThreadResult& result, Call&& call) {
  const auto start = Clock::now();
  const HRESULT hr = call();
  result.latencies.push_back(static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()));
  if (FAILED(hr) && result.failed++ == 0) result.firstFailure = hr;
  return SUCCEEDED(hr);
}

// The role of the link from a folder to a document it files.
constexpr char16_t kFolderToDocument[] = u"{C4800881-716F-11D1-B47B-000000000000}";

struct Session {
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
};

HRESULT OpenSession(DKSDataStore* store, Session* session) {
  ComPtr<IDispatch> opened, meta;
  HRESULT hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&session->section));
  if (SUCCEEDED(hr)) hr = session->section->get_MetaStore(&meta);
  if (SUCCEEDED(hr)) hr = meta->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&session->metaStore));
  return hr;
}

// A new object of className in the session, named name.
HRESULT MakeObject(Session& session, const char16_t* className, const std::u16string& name, ComPtr<DKSObject>& out) {
  ComPtr<IKSClass> cls;
  ComPtr<IDispatch> made;
  HRESULT hr = session.metaStore->GetClass(BStr(className).Get(), &cls);
  if (SUCCEEDED(hr)) hr = session.section->CreateObject(cls.Get(), VARIANT_FALSE, &made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) hr = out->PutDisplayName(BStr(name.c_str()).Get());
  return hr;
}

HRESULT OpenFolder(Session& session, const BStr& id, ComPtr<DKSObject>& folder) {
  ComPtr<IDispatch> opened;
  HRESULT hr = session.section->OpenObject(id.Get(), &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(folder.ReleaseAndGetAddressOf()));
  return hr;
}

// Releases the session's objects (releaseObjects) and then the section, which commits what Commit marked (timed
// as a call of its own: the release is the last reference's, so it returns once the engine committed).
template <class ReleaseObjects>
void EndSession(ThreadResult& result, Session& session, ReleaseObjects&& releaseObjects) {
  Timed(result, [&] {
    releaseObjects();
    session.metaStore.Reset();
    session.section.Reset();
    return S_OK;
  });
}

// The thread's own folder, made and committed once; its id in *id.
bool MakeFolder(DKSDataStore* store, const std::u16string& name, ThreadResult& result, BStr& id) {
  Session session;
  ComPtr<DKSObject> folder;
  const bool made = Timed(result, [&] { return OpenSession(store, &session); }) &&
                    Timed(result, [&] { return MakeObject(session, u"KSFolder", name, folder); }) &&
                    Timed(result, [&] { return folder->GetIDText(&id); }) &&
                    Timed(result, [&] { return session.section->Commit(); });
  EndSession(result, session, [&] { folder.Reset(); });
  return made;
}

// One unit of work: a section of its own, a document with its display name filed in the thread's folder, Commit,
// and the section released.
bool UnitOfWork(DKSDataStore* store, const BStr& folderId, const std::u16string& name, ThreadResult& result) {
  Session session;
  ComPtr<DKSObject> folder, document;
  if (!Timed(result, [&] { return OpenSession(store, &session); })) return false;
  const bool marked =
      Timed(result, [&] { return OpenFolder(session, folderId, folder); }) &&
      Timed(result, [&] { return MakeObject(session, u"KSDocument", name, document); }) &&
      Timed(result, [&] {
        return folder->AddRelation(nullptr, document.Get(), BStr(kFolderToDocument).Get(), VARIANT_TRUE);
      }) &&
      Timed(result, [&] { return session.section->Commit(); });
  EndSession(result, session, [&] {
    document.Reset();
    folder.Reset();
  });
  return marked;
}

// The documents the thread's folder files, read in a new section; -1 when they cannot be read.
LONG StoredDocuments(DKSDataStore* store, const BStr& folderId) {
  Session check;
  ComPtr<DKSObject> folder;
  LONG stored = -1;
  if (FAILED(OpenSession(store, &check)) || FAILED(OpenFolder(check, folderId, folder)) ||
      FAILED(folder->GetChildCount(BStr(kFolderToDocument).Get(), &stored))) {
    return -1;
  }
  return stored;
}

// Units of work on store until the deadline, then the check that each one is stored.
void WriteUntil(DKSDataStore* store, const std::u16string& tag, Clock::time_point deadline, ThreadResult& result) {
  BStr folderId;
  if (!MakeFolder(store, tag, result, folderId)) return;
  long written = 0;
  while (Clock::now() < deadline) {
    const auto start = Clock::now();
    if (!UnitOfWork(store, folderId, tag + u"-" + Utf8ToWide(std::to_string(written)), result)) continue;
    ++written;
    result.units.push_back(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()));
  }
  const LONG stored = StoredDocuments(store, folderId);
  result.lost = stored < 0 ? written : std::labs(written - stored);
}

// The data store "Main" of a local-server object: the vault server's (CLSCTX_LOCAL_SERVER), or one made in this
// process (CLSCTX_INPROC_SERVER: the same class, with the object layer and the engine loaded here).
HRESULT OpenMain(DWORD context, ThreadResult& result, ComPtr<DKSDataStore>& store) {
  ComPtr<DKSServer> server;
  ComPtr<IDispatch> found;
  const bool ready =
      Timed(result, [&] {
        void** made = reinterpret_cast<void**>(&server);
        return context == CLSCTX_LOCAL_SERVER
                   ? CoCreateInstance(CLSID_KSLocalServer, nullptr, context, IID_DKSServer, made)
                   : CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_DKSServer, made);
      }) &&
      Timed(result, [&] { return server->GetDataStore(BStr(u"Main").Get(), &found); });
  return ready ? found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)) : E_FAIL;
}

// One client thread: its own server object and folder, units of work until the deadline.
void ClientWork(const std::u16string& tag, Clock::time_point deadline, ThreadResult& result) {
  ComPtr<DKSDataStore> store;
  if (SUCCEEDED(OpenMain(CLSCTX_LOCAL_SERVER, result, store))) WriteUntil(store.Get(), tag, deadline, result);
}

void ClientThread(const std::u16string& tag, Clock::time_point deadline, ThreadResult& result) {
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    ClientWork(tag, deadline, result);
    CoUninitialize();
  } else {
    ++result.failed;
  }
  result.done = true;
}

// The client process: threads threads for milliseconds. Writes "failed lost unreturned" and then each returned
// call's latency to file. A thread still inside a call after the grace counts as one call that did not return;
// the process then leaves without waiting for it.
int RunClient(int threads, int milliseconds, const char* file, const std::string& tag) {
  if (!CvRpcLoaded()) return 2;  // the object layer's proxies come through its interfaces' registration
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<ThreadResult> results(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back(ClientThread, Utf8ToWide(tag + "-" + std::to_string(i)), deadline, std::ref(results[i]));
  }
  auto allDone = [&] {
    return std::all_of(results.begin(), results.end(), [](const ThreadResult& r) { return r.done.load(); });
  };
  while (!allDone() && Clock::now() < deadline + kGrace) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  long failed = 0, lost = 0, unreturned = 0;
  size_t units = 0;
  for (const auto& r : results) {
    if (!r.done) {
      ++unreturned;
      continue;
    }
    failed += r.failed;
    lost += r.lost;
    units += r.units.size();
  }
  {
    std::ofstream out(file);
    out << failed << ' ' << lost << ' ' << unreturned << ' ' << units << '\n';
    for (const auto& r : results) {
      if (r.done) for (uint32_t latency : r.units) out << latency << '\n';
    }
    for (const auto& r : results) {
      if (!r.done) continue;
      for (uint32_t latency : r.latencies) out << latency << '\n';
    }
    if (!out) return 2;
  }
  if (unreturned > 0) _exit(0);  // the stuck threads still hold the process's COM state
  for (auto& worker : workers) worker.join();
  return 0;
}

pid_t Spawn(std::vector<std::string> arguments, int outputFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for pid until deadline, then ends it; its exit code, or -1 when it had to be ended or did not exit.
int WaitUntil(pid_t pid, Clock::time_point deadline) {
  if (pid <= 0) return -1;  // never signal a process group by mistake
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The vault server in the foreground; its log lines are read until it has started, the rest at its stop, each
// within a bound so that a server that hangs ends the benchmark with an error instead of holding it.
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = Spawn({VAULTSVC_PROGRAM, "-foreground", "-apartments", "4", "-datastore", "Main", "-datafolder", folder},
                 out[1]);
    close(out[1]);
    output_ = out[0];
    started_ = ReadUntil(Clock::now() + kServerBound, "has started");
  }
  ~Server() {
    if (pid_ > 0 && !stopped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  bool Started() const { return started_; }
  // Stops it in order; its whole log.
  std::string Stop() {
    if (pid_ <= 0 || stopped_) return log_;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kServerBound;
    ReadUntil(deadline, nullptr);
    WaitUntil(pid_, deadline);
    stopped_ = true;
    return log_;
  }
  // The apartments the pool held at its stop, from the stop's log line; -1 when the log does not say.
  int PoolSize() const {
    const char* line = std::strstr(log_.c_str(), "apartment pool held ");
    return line ? std::atoi(line + std::strlen("apartment pool held ")) : -1;
  }

 private:
  // Reads the log until it holds text (or, without text, until its end) or the deadline; true when found.
  bool ReadUntil(Clock::time_point deadline, const char* text) {
    char buffer[4096];
    while (output_ >= 0) {
      if (text && log_.find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      log_.append(buffer, static_cast<size_t>(got));
    }
    return false;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string log_;
  bool started_ = false;
  bool stopped_ = false;
};

struct Figures {
  double callsPerSecond = 0;
  double p99Ms = 0;
  double rowsPerSecond = 0;
  double unitP99Ms = 0;
  double wallSeconds = 0;
  long calls = 0, failed = 0, lost = 0, unreturned = 0;
  int pool = -1;
};

// Reads one client's result file into figures and the latencies of its units and calls; false when it holds no
// figures.
bool ReadClientResult(const std::string& file, Figures& figures, std::vector<uint32_t>& units,
                      std::vector<uint32_t>& latencies) {
  std::ifstream in(file);
  long failed = 0, lost = 0, unreturned = 0;
  size_t unitCount = 0;
  if (!(in >> failed >> lost >> unreturned >> unitCount)) return false;
  figures.failed += failed;
  figures.lost += lost;
  figures.unreturned += unreturned;
  uint32_t latency = 0;
  for (size_t i = 0; i < unitCount && in >> latency; ++i) units.push_back(latency);
  while (in >> latency) latencies.push_back(latency);
  return true;
}

// The 99th percentile of latencies (microseconds) in milliseconds; 0 for none.
double P99Ms(std::vector<uint32_t>& latencies) {
  if (latencies.empty()) return 0;
  const size_t at = std::min(latencies.size() - 1, latencies.size() * 99 / 100);
  std::nth_element(latencies.begin(), latencies.begin() + static_cast<long>(at), latencies.end());
  return latencies[at] / 1000.0;
}

// The rates and percentiles of the units and calls of one run of loadSeconds.
void Summarise(std::vector<uint32_t>& units, std::vector<uint32_t>& latencies, Figures& figures) {
  figures.calls = static_cast<long>(latencies.size());
  figures.callsPerSecond = static_cast<double>(figures.calls) / loadSeconds;
  figures.p99Ms = P99Ms(latencies);
  figures.rowsPerSecond = static_cast<double>(units.size()) / loadSeconds;
  figures.unitP99Ms = P99Ms(units);
}

// Runs processes client processes of threads threads each for loadSeconds against the running server. A client
// that does not end within the bounded time and twice the grace is ended; a client without figures counts each of
// its threads as a call that did not return.
Figures RunClients(int processes, int threads, const std::string& tag) {
  Figures figures;
  std::vector<pid_t> clients;
  std::vector<std::string> files;
  const auto start = Clock::now();
  for (int p = 0; p < processes; ++p) {
    files.push_back(statePath + "/" + tag + "-" + std::to_string(p) + ".result");
    clients.push_back(Spawn({"/proc/self/exe", "--client", std::to_string(threads), std::to_string(loadSeconds * 1000),
                             files.back(), tag + "-" + std::to_string(p)}));
  }
  const auto deadline = start + std::chrono::seconds(loadSeconds) + 2 * kGrace;
  std::vector<uint32_t> units, latencies;
  for (size_t p = 0; p < clients.size(); ++p) {
    const int exitCode = WaitUntil(clients[p], deadline);
    if (!ReadClientResult(files[p], figures, units, latencies) || exitCode != 0) figures.unreturned += threads;
  }
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  Summarise(units, latencies, figures);
  return figures;
}

// Starts a server of its own, runs the clients against it and stops it; nullopt (with why) when it did not start.
std::optional<Figures> MeasureLoad(int processes, int threads, std::string* why) {
  static int run = 0;  // each run's counters are its own, also when the benchmark library repeats a run
  const std::string tag = "run" + std::to_string(++run);
  Server server(statePath + "/Main");
  if (!server.Started()) {
    *why = "the vault server did not start:\n" + server.Stop();
    return std::nullopt;
  }
  Figures figures = RunClients(processes, threads, tag);
  server.Stop();
  figures.pool = server.PoolSize();
  return figures;
}

// The same units of work by one thread of this process, with the object layer and the engine in process, on the
// data store the server made (no server runs meanwhile); nullopt (with why) when the store could not be opened.
std::optional<Figures> MeasureInProcess(std::string* why) {
  ThreadResult result;
  const auto start = Clock::now();
  std::thread worker([&result, deadline = start + std::chrono::seconds(loadSeconds)] {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    {
      ComPtr<DKSDataStore> store;
      if (SUCCEEDED(OpenMain(CLSCTX_INPROC_SERVER, result, store))) {
        WriteUntil(store.Get(), u"inprocess", deadline, result);
      }
    }
    CoUninitialize();
  });
  worker.join();
  if (result.units.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result.firstFailure));
    *why = std::string("the object layer in process wrote nothing (first failure ") + code + ")";
    return std::nullopt;
  }
  Figures figures;
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.failed = result.failed;
  figures.lost = result.lost;
  Summarise(result.units, result.latencies, figures);
  return figures;
}

std::optional<Figures> baseline;
std::optional<Figures> inProcess;

void Report(benchmark::State& state, const Figures& f) {
  state.SetIterationTime(f.wallSeconds);
  state.counters["calls_per_s"] = f.callsPerSecond;
  state.counters["p99_ms"] = f.p99Ms;
  state.counters["rows_per_s"] = f.rowsPerSecond;
  state.counters["unit_p99_ms"] = f.unitP99Ms;
  state.counters["calls"] = static_cast<double>(f.calls);
  state.counters["failed"] = static_cast<double>(f.failed);
  state.counters["unreturned"] = static_cast<double>(f.unreturned);
  state.counters["lost"] = static_cast<double>(f.lost);
  state.counters["pool"] = f.pool;
}

// One client process with one thread: the baseline the load is measured against.
void BM_VaultLoad_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::string why;
    baseline = MeasureLoad(1, 1, &why);
    if (!baseline) {
      state.SkipWithError(why.c_str());
      return;
    }
    Report(state, *baseline);
  }
}

// The same units by the engine in process; the server's first start (the baseline's) made the data store.
void BM_VaultLoad_InProcess(benchmark::State& state) {
  for (auto _ : state) {
    std::string why;
    if (!baseline) baseline = MeasureLoad(1, 1, &why);
    if (baseline) inProcess = MeasureInProcess(&why);
    if (!inProcess) {
      state.SkipWithError(why.c_str());
      return;
    }
    Report(state, *inProcess);
  }
}

// loadProcesses client processes of loadThreads threads; measures the baseline first when it was not run.
void BM_VaultLoad(benchmark::State& state) {
  for (auto _ : state) {
    std::string why;
    if (!baseline) baseline = MeasureLoad(1, 1, &why);
    const std::optional<Figures> load = baseline ? MeasureLoad(loadProcesses, loadThreads, &why) : std::nullopt;
    if (!load) {
      state.SkipWithError(why.c_str());
      return;
    }
    Report(state, *load);
    if (baseline->rowsPerSecond > 0) state.counters["x_baseline"] = load->rowsPerSecond / baseline->rowsPerSecond;
    if (inProcess && inProcess->rowsPerSecond > 0) {
      state.counters["x_in_process"] = load->rowsPerSecond / inProcess->rowsPerSecond;
    }
    if (baseline->p99Ms > 0) state.counters["x_baseline_p99"] = load->p99Ms / baseline->p99Ms;
  }
}

// Takes "--seconds=N", "--processes=N" and "--threads=N" out of the arguments (the rest are the benchmark
// library's).
void TakeOwnArguments(int* argc, char** argv) {
  const std::pair<const char*, int*> own[] = {
      {"--seconds=", &loadSeconds}, {"--processes=", &loadProcesses}, {"--threads=", &loadThreads}};
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    bool taken = false;
    for (const auto& [prefix, value] : own) {
      if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
        *value = std::max(1, std::atoi(argv[i] + std::strlen(prefix)));
        taken = true;
      }
    }
    if (!taken) argv[kept++] = argv[i];
  }
  *argc = kept;
}

// Registers the modules and the server's classes on the state root.
bool RegisterVault() {
  return Wait(Spawn({VAULTSVC_REGISTRAR, VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE, VAULTSVC_USERDB_MODULE,
                     VAULTSVC_SCRIPT_MODULE})) ==
             0 &&
         Wait(Spawn({VAULTSVC_PROGRAM, "-RegServer"})) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--client") == 0) {
    return RunClient(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
  }
  TakeOwnArguments(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CvTempStateRoot root;
  statePath = root.path();
  if (!RegisterVault()) {
    std::fprintf(stderr, "vaultsvc_bench: registration failed\n");
    return 1;
  }
  const std::string shape = "/processes:" + std::to_string(loadProcesses) + "/threads:" + std::to_string(loadThreads);
  benchmark::RegisterBenchmark("BM_VaultLoad_Baseline/processes:1/threads:1", BM_VaultLoad_Baseline)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_VaultLoad_InProcess/threads:1", BM_VaultLoad_InProcess)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_VaultLoad" + shape).c_str(), BM_VaultLoad)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
