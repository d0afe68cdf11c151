// The vault server under load: client processes, each with client threads, activate KSLocalServer in a vault
// server (started in the foreground on a temporary state root with the data store "Main" and 4 apartments) and do
// units of work that write data rows: each opens a section, makes an object of the document class with its
// display name (an attribute) filed in the thread's own folder (a link), marks the transaction (Commit) and
// releases the section, which commits it (Commit alone only marks it). After the run each thread counts its
// folder's documents in a new section: every unit that answered success must be there.
//
// The clock starts when the clients are ready: every client thread first activates the server and makes its
// folder, each process then says it is ready, and only when all of them are (or a bound has passed) does the
// measured window of --seconds start for all at once; units per second are the units finished inside it. So a
// shape of many clients measures the server's rate, not the clients' start.
//
// Shapes: --clients=1,10,50,200 clients (threads), --threads=N of them per process (10). Each shape starts its own
// server and stops it at its end, so the pool size it reports is its own. Baselines in the same run, doing the
// same units:
//   - the object layer in process: one thread of this process with the object layer and the engine loaded here
//     (no server, no remote calls) and the user database set up as the server's start sets it up (its shared
//     provider and name cache), measured once before the first shape;
//   - the engine alone: as many threads of this process as the shape has clients, each writing through the
//     engine's own faces the rows the object layer stores for such a document (the document item and its version
//     item, the version link, its display name and last-context values, the link from the folder), one engine
//     transaction per unit with the engine's durability (one durable commit each); measured just before the
//     server of the same shape, so that both meet the same load.
//
// Counters per shape: units_per_s (the server's), unit_p99_ms, calls_per_s and p99_ms (of the single calls),
// calls, failed (calls that answered a failure), unreturned (calls that had not returned by the end of the window
// and its grace, each thread of a client process that ended without its figures, and each client not ready in
// time), lost (documents whose count read back in a new section differs from the units the thread saw succeed),
// pool (the apartments the server's pool held at its stop); engine_units_per_s, engine_failed and engine_lost (the
// engine alone), in_process_units_per_s; x_engine (the server's rate over the engine's), x_in_process (over the
// object layer's in process), x_one_client (over the one-client shape's, when it ran first). Faults are counted,
// not asserted: a run with failed, unreturned or lost calls still reports its figures.
//
//   vaultsvc_bench [--seconds=N] [--clients=N,N,...] [--threads=N] [benchmark flags]    (5 s, 1,10,50,200, 10)
// The clients are this program again: vaultsvc_bench --client THREADS MILLISECONDS RESULTFILE TAG READYFD GOFD.
#include "CKSLocalServer.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"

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
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <userdb/UserDatabase.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a client thread's last call may take after the window before it counts as one that did not return;
// the parent allows a client process as long again before it ends it.
constexpr auto kGrace = std::chrono::seconds(30);
// How long the server may take to start or to stop.
constexpr auto kServerBound = std::chrono::seconds(60);
// How long the clients of a shape may take to get ready (activate the server, make their folders) before the
// window starts without the late ones.
constexpr auto kReadyBound = std::chrono::seconds(180);

int loadSeconds = 5;
int threadsPerProcess = 10;
std::vector<int> clientShapes = {1, 10, 50, 200};
std::string statePath;  // the temporary state root, inherited by the server and the clients

// What one client thread saw.
struct ThreadResult {
  std::vector<uint32_t> latencies;  // microseconds per call
  std::vector<uint32_t> units;      // microseconds per committed unit of work finished inside the window
  long written = 0;                 // units that answered success, inside the window or after it
  long failed = 0;
  HRESULT firstFailure = S_OK;
  long lost = 0;
  std::atomic<bool> done{false};
};

// The start of the measured window, shared by the threads of one process: each thread arrives once (ready or
// failed), waits for the start and then works until the window's end.
class StartGate {
 public:
  explicit StartGate(int threads) : expected_(threads) {}
  void Arrive() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  // True when every thread arrived before the deadline.
  bool AwaitArrivals(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return arrived_ >= expected_; });
  }
  void Open(Clock::time_point windowEnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = windowEnd;
    open_ = true;
    changed_.notify_all();
  }
  // The window's end, once the gate opens.
  Clock::time_point AwaitOpen() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
    return end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int expected_;
  int arrived_ = 0;
  bool open_ = false;
  Clock::time_point end_;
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

// Units of work on store in the thread's folder until the window's end (units finished inside it count for the
// rate), then the check that each one that answered success is stored.
void WriteUntil(DKSDataStore* store, const std::u16string& tag, const BStr& folderId, Clock::time_point end,
                ThreadResult& result) {
  while (Clock::now() < end) {
    const auto start = Clock::now();
    if (!UnitOfWork(store, folderId, tag + u"-" + Utf8ToWide(std::to_string(result.written)), result)) continue;
    ++result.written;
    const auto finished = Clock::now();
    if (finished > end) break;
    result.units.push_back(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(finished - start).count()));
  }
  const LONG stored = StoredDocuments(store, folderId);
  result.lost = stored < 0 ? result.written : std::labs(result.written - stored);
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

// One client thread: its own server object and folder (then it is ready), units of work inside the window.
void ClientThread(const std::u16string& tag, StartGate& gate, ThreadResult& result) {
  const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!initialised) ++result.failed;
  {
    ComPtr<DKSDataStore> store;
    BStr folderId;
    const bool ready = initialised && SUCCEEDED(OpenMain(CLSCTX_LOCAL_SERVER, result, store)) &&
                       MakeFolder(store.Get(), tag, result, folderId);
    gate.Arrive();
    const Clock::time_point end = gate.AwaitOpen();
    if (ready) WriteUntil(store.Get(), tag, folderId, end, result);
  }
  if (initialised) CoUninitialize();
  result.done = true;
}

// Writes one byte to fd and closes it.
void Signal(int fd) {
  const char byte = 'r';
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  close(fd);
}

// Blocks until fd reaches its end (the parent closed its side) or the deadline.
void AwaitEnd(int fd, Clock::time_point deadline) {
  char byte;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) == 0) break;
    const ssize_t got = read(fd, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  close(fd);
}

// The client process: threads threads, each ready once it made its folder; the process says it is ready on
// readyFd when all are (or the ready bound passed), waits for goFd's end and then opens the window of
// milliseconds. Writes "failed lost unreturned units" and then each unit's and each returned call's latency to
// file. A thread still inside a call after the grace counts as one call that did not return; the process then
// leaves without waiting for it.
int RunClient(int threads, int milliseconds, const char* file, const std::string& tag, int readyFd, int goFd) {
  if (!CvRpcLoaded()) return 2;  // the object layer's proxies come through its interfaces' registration
  StartGate gate(threads);
  std::vector<ThreadResult> results(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back(ClientThread, Utf8ToWide(tag + "-" + std::to_string(i)), std::ref(gate),
                         std::ref(results[i]));
  }
  gate.AwaitArrivals(Clock::now() + kReadyBound);
  Signal(readyFd);
  AwaitEnd(goFd, Clock::now() + 2 * kReadyBound);
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  gate.Open(end);
  auto allDone = [&] {
    return std::all_of(results.begin(), results.end(), [](const ThreadResult& r) { return r.done.load(); });
  };
  while (!allDone() && Clock::now() < end + kGrace) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// Runs arguments[0] with the arguments; the descriptors in inherit stay open in it (all others made by this
// program close on exec), and it ends when this process ends, however that happens, so that no server or client
// outlives a benchmark that failed or was killed.
pid_t Spawn(std::vector<std::string> arguments, int outputFd = -1, const std::vector<int>& inherit = {}) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
    for (int fd : inherit) fcntl(fd, F_SETFD, 0);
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

// Waits for pid until deadline (calling meanwhile every 20 ms), then ends it; its exit code, or -1 when it had to
// be ended or did not exit.
int WaitUntil(pid_t pid, Clock::time_point deadline, const std::function<void()>& meanwhile = [] {}) {
  if (pid <= 0) return -1;  // never signal a process group by mistake
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The vault server in the foreground; its log lines are read until it has started, while clients run (so that
// it never waits for a full pipe) and the rest at its stop, each within a bound so that a server that hangs ends
// the benchmark with an error instead of holding it.
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = Spawn({VAULTSVC_PROGRAM, "-foreground", "-apartments", "4", "-datastore", "Main", "-datafolder", folder},
                 out[1], {out[1]});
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
  // Reads what the log holds now, without waiting.
  void Drain() {
    char buffer[4096];
    pollfd ready{output_, POLLIN, 0};
    while (output_ >= 0 && poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return;
      log_.append(buffer, static_cast<size_t>(got));
    }
  }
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
  double unitsPerSecond = 0;
  double unitP99Ms = 0;
  double wallSeconds = 0;
  long calls = 0, failed = 0, lost = 0, unreturned = 0, late = 0;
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

// The rates and percentiles of the units and calls of one window of loadSeconds.
void Summarise(std::vector<uint32_t>& units, std::vector<uint32_t>& latencies, Figures& figures) {
  figures.calls = static_cast<long>(latencies.size());
  figures.callsPerSecond = static_cast<double>(figures.calls) / loadSeconds;
  figures.p99Ms = P99Ms(latencies);
  figures.unitsPerSecond = static_cast<double>(units.size()) / loadSeconds;
  figures.unitP99Ms = P99Ms(units);
}

// Counts the ready signals on fd (one per client process) until expected came or the deadline passed, calling
// meanwhile between waits; how many came.
int AwaitReady(int fd, int expected, Clock::time_point deadline, const std::function<void()>& meanwhile) {
  int ready = 0;
  char bytes[64];
  while (ready < expected && Clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20) > 0) {
      const ssize_t got = read(fd, bytes, sizeof bytes);
      if (got == 0) break;  // every client process has ended or said it is ready
      if (got > 0) ready += static_cast<int>(got);
    }
    meanwhile();
  }
  return ready;
}

// Runs clients client threads, threadsPerProcess to a process, against the running server: once every process is
// ready (or the ready bound passed: the processes not ready by then count as late), the window of loadSeconds
// starts for all. A client that does not end within the window and twice the grace is ended; a client without
// figures counts each of its threads as a call that did not return.
Figures RunClients(int clients, const std::string& tag, Server& server) {
  Figures figures;
  int ready[2], go[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return figures;
  if (pipe2(go, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return figures;
  }
  std::vector<pid_t> pids;
  std::vector<std::string> files;
  std::vector<int> threads;
  for (int left = clients, p = 0; left > 0; ++p) {
    threads.push_back(std::min(left, threadsPerProcess));
    left -= threads.back();
    files.push_back(statePath + "/" + tag + "-" + std::to_string(p) + ".result");
    pids.push_back(Spawn({"/proc/self/exe", "--client", std::to_string(threads.back()),
                          std::to_string(loadSeconds * 1000), files.back(), tag + "-" + std::to_string(p),
                          std::to_string(ready[1]), std::to_string(go[0])},
                         -1, {ready[1], go[0]}));
  }
  close(ready[1]);
  close(go[0]);
  const auto drain = [&server] { server.Drain(); };
  const int readyProcesses =
      AwaitReady(ready[0], static_cast<int>(pids.size()), Clock::now() + kReadyBound, drain);
  figures.late = static_cast<long>(pids.size()) - readyProcesses;
  const auto start = Clock::now();
  close(go[1]);  // the window starts
  const auto deadline = start + std::chrono::seconds(loadSeconds) + 2 * kGrace;
  std::vector<uint32_t> units, latencies;
  for (size_t p = 0; p < pids.size(); ++p) {
    const int exitCode = WaitUntil(pids[p], deadline, drain);
    if (!ReadClientResult(files[p], figures, units, latencies) || exitCode != 0) figures.unreturned += threads[p];
  }
  close(ready[0]);
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  Summarise(units, latencies, figures);
  return figures;
}

// Starts a server of its own, runs the clients against it and stops it; nullopt (with why) when it did not start.
std::optional<Figures> MeasureLoad(int clients, std::string* why) {
  static int run = 0;  // each run's counters are its own, also when the benchmark library repeats a run
  const std::string tag = "run" + std::to_string(++run);
  Server server(statePath + "/Main");
  if (!server.Started()) {
    *why = "the vault server did not start:\n" + server.Stop();
    return std::nullopt;
  }
  Figures figures = RunClients(clients, tag, server);
  server.Stop();
  figures.pool = server.PoolSize();
  return figures;
}

// Threads of this process, each running work(index, gate, result): ready after its own setup, then working inside
// one window of loadSeconds that starts when all are ready; their figures together.
template <class Work>
Figures MeasureThreads(int threads, Work&& work) {
  StartGate gate(threads);
  std::vector<ThreadResult> results(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) workers.emplace_back([&, i] { work(i, gate, results[i]); });
  gate.AwaitArrivals(Clock::now() + kReadyBound);
  const auto start = Clock::now();
  gate.Open(start + std::chrono::seconds(loadSeconds));
  for (auto& worker : workers) worker.join();
  Figures figures;
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<uint32_t> units, latencies;
  for (auto& r : results) {
    figures.failed += r.failed;
    figures.lost += r.lost;
    units.insert(units.end(), r.units.begin(), r.units.end());
    latencies.insert(latencies.end(), r.latencies.begin(), r.latencies.end());
  }
  Summarise(units, latencies, figures);
  return figures;
}

// The same units of work by one thread of this process, with the object layer and the engine in process, on the
// data store the server made (no server runs meanwhile); nullopt (with why) when it wrote nothing.
std::optional<Figures> MeasureInProcess(std::string* why) {
  HRESULT firstFailure = S_OK;
  Figures figures = MeasureThreads(1, [&](int, StartGate& gate, ThreadResult& result) {
    const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The user database set up as the server's start sets it up: sections then check their log-on through the
    // same shared provider and name cache as the server's do, so both sides do the same work per unit.
    const HRESULT setUp = initialised ? KsInitializeUserDatabase() : CO_E_NOTINITIALIZED;
    const bool userDatabase = SUCCEEDED(setUp);
    if (!userDatabase && result.failed++ == 0) result.firstFailure = setUp;
    {
      ComPtr<DKSDataStore> store;
      BStr folderId;
      const bool ready = userDatabase && SUCCEEDED(OpenMain(CLSCTX_INPROC_SERVER, result, store)) &&
                         MakeFolder(store.Get(), u"inprocess", result, folderId);
      gate.Arrive();
      const Clock::time_point end = gate.AwaitOpen();
      if (ready) WriteUntil(store.Get(), u"inprocess", folderId, end, result);
    }
    if (userDatabase) KsShutdownUserDatabase();
    if (initialised) CoUninitialize();
    firstFailure = result.firstFailure;
  });
  if (figures.unitsPerSecond > 0) return figures;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(firstFailure));
  *why = std::string("the object layer in process wrote nothing (first failure ") + code + ")";
  return std::nullopt;
}

// ---- the engine alone -------------------------------------------------------------------------------------
// The rows the object layer stores for one document of a unit, written through the engine's own faces: classes,
// the version role and the context level are the benchmark's own (the engine gives them no meaning), the
// containment role is the model's.
const GUID kEngineFolderClass = {0x0BE4C100, 0x0013, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineDocumentClass = {0x0BE4C100, 0x0014, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineVersionClass = {0x0BE4C100, 0x0016, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineVersionRole = {0x0BE4C100, 0x0017, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineLevel = {0x0BE4C100, 0x0015, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};

// The engine's data server of the data store "Main", made in this process from the class its key names.
HRESULT OpenEngine(ComPtr<IKSDataServer>& server) {
  const std::u16string key = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\Main";
  char16_t text[64] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, (key + u"\\DataServer").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  CLSID clsid{};
  HRESULT hr = CLSIDFromString(text, &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKSDataServer,
                          reinterpret_cast<void**>(server.ReleaseAndGetAddressOf()));
  }
  if (SUCCEEDED(hr)) hr = server->Open(BStr(key.c_str()).Get(), BStr(u"Main").Get());
  return hr;
}

// One engine transaction with its item and ID services.
struct EngineWork {
  ComPtr<IKSTransaction> transaction;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSIdService> ids;
};

HRESULT BeginEngineWork(IKSDataServer* server, EngineWork* work) {
  ComPtr<IUnknown> begun, service;
  ComPtr<IKSServiceProvider> services;
  HRESULT hr = server->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun);
  if (SUCCEEDED(hr)) hr = begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&work->transaction));
  if (SUCCEEDED(hr)) hr = begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services));
  if (SUCCEEDED(hr)) hr = services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&work->items));
  if (SUCCEEDED(hr)) hr = services->GetService(IID_IKSIdService, service.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = service->QueryInterface(IID_IKSIdService, reinterpret_cast<void**>(&work->ids));
  return hr;
}

// Commits the work when hr is a success, else aborts it; the outcome.
HRESULT EndEngineWork(EngineWork& work, HRESULT hr) {
  if (!work.transaction) return hr;
  if (SUCCEEDED(hr)) hr = work.transaction->Commit();
  if (FAILED(hr)) work.transaction->Abort();
  return hr;
}

// The thread's folder item, committed; its ID in *folder.
HRESULT MakeEngineFolder(IKSDataServer* server, GUID* folder) {
  EngineWork work;
  ComPtr<IKSItem> item;
  HRESULT hr = BeginEngineWork(server, &work);
  if (SUCCEEDED(hr)) hr = work.ids->NewId(folder);
  if (SUCCEEDED(hr)) hr = work.items->CreateItem(*folder, kEngineFolderClass, &item);
  return EndEngineWork(work, hr);
}

// One unit: a document item and its version item, the version link, the display name and the last context, the
// link from the folder, committed in one engine transaction.
HRESULT EngineUnit(IKSDataServer* server, const GUID& folderId, const std::u16string& name) {
  static const BStr kDisplayName(u"_DISPLAYNAME"), kLastContext(u"__LAST_CONTEXT");
  GUID level = kEngineLevel;
  OLECHAR levelText[40];
  StringFromGUID2(level, levelText, 40);
  EngineWork work;
  GUID documentId{}, versionId{};
  ComPtr<IKSItem> document, version, folder;
  HRESULT hr = BeginEngineWork(server, &work);
  if (SUCCEEDED(hr)) hr = work.ids->NewId(&documentId);
  if (SUCCEEDED(hr)) hr = work.items->CreateItem(documentId, kEngineDocumentClass, &document);
  if (SUCCEEDED(hr)) hr = work.ids->NewId(&versionId);
  if (SUCCEEDED(hr)) hr = work.items->CreateItem(versionId, kEngineVersionClass, &version);
  if (SUCCEEDED(hr)) hr = document->AddLink(nullptr, versionId, kEngineVersionRole, 0xFFFF, 1, &level, 7);
  if (SUCCEEDED(hr)) hr = document->SetAttribute(kDisplayName, 1, 0, nullptr, VariantValue(name.c_str()).Get());
  if (SUCCEEDED(hr)) hr = document->SetAttribute(kLastContext, 1, 0, nullptr, VariantValue(levelText).Get());
  if (SUCCEEDED(hr)) hr = work.items->OpenItem(folderId, &folder);
  if (SUCCEEDED(hr)) hr = folder->AddLink(nullptr, documentId, kKsDocumentContainmentLink, 0xFFFF, 1, &level, 7);
  return EndEngineWork(work, hr);
}

// The documents the folder item links to, read in a new transaction; -1 when they cannot be read.
long EngineStoredDocuments(IKSDataServer* server, const GUID& folderId) {
  EngineWork work;
  ComPtr<IKSItem> folder;
  ComPtr<IEnumKSLINK> links;
  GUID role = kKsDocumentContainmentLink, level = kEngineLevel;
  HRESULT hr = BeginEngineWork(server, &work);
  if (SUCCEEDED(hr)) hr = work.items->OpenItem(folderId, &folder);
  if (SUCCEEDED(hr)) hr = folder->EnumChildren(&role, 1, 1, 1, &level, &links);
  long seen = 0;
  KSLINK link{};
  ULONG got = 0;
  while (SUCCEEDED(hr) && links->Next(1, &link, &got) == S_OK && got == 1) ++seen;
  EndEngineWork(work, E_ABORT);
  return SUCCEEDED(hr) ? seen : -1;
}

// writers threads of this process, each with a data server and a folder of its own, writing units through the
// engine alone inside one window; no server runs meanwhile.
Figures MeasureEngine(int writers) {
  return MeasureThreads(writers, [](int index, StartGate& gate, ThreadResult& result) {
    const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
      ComPtr<IKSDataServer> server;
      GUID folderId{};
      const bool ready = initialised && Timed(result, [&] { return OpenEngine(server); }) &&
                         Timed(result, [&] { return MakeEngineFolder(server.Get(), &folderId); });
      gate.Arrive();
      const Clock::time_point end = gate.AwaitOpen();
      const std::u16string tag = u"engine-" + Utf8ToWide(std::to_string(index)) + u"-";
      while (ready && Clock::now() < end) {
        const auto start = Clock::now();
        const std::u16string name = tag + Utf8ToWide(std::to_string(result.written));
        if (!Timed(result, [&] { return EngineUnit(server.Get(), folderId, name); })) continue;
        ++result.written;
        const auto finished = Clock::now();
        if (finished > end) break;
        result.units.push_back(static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(finished - start).count()));
      }
      if (ready) {
        const long stored = EngineStoredDocuments(server.Get(), folderId);
        result.lost = stored < 0 ? result.written : std::labs(result.written - stored);
      }
    }
    if (initialised) CoUninitialize();
  });
}

// ---- the benchmarks ---------------------------------------------------------------------------------------

std::optional<Figures> inProcess;
std::optional<double> oneClientRate;

void Report(benchmark::State& state, const Figures& f) {
  state.SetIterationTime(f.wallSeconds);
  state.counters["units_per_s"] = f.unitsPerSecond;
  state.counters["unit_p99_ms"] = f.unitP99Ms;
  state.counters["calls_per_s"] = f.callsPerSecond;
  state.counters["p99_ms"] = f.p99Ms;
  state.counters["calls"] = static_cast<double>(f.calls);
  state.counters["failed"] = static_cast<double>(f.failed);
  state.counters["unreturned"] = static_cast<double>(f.unreturned);
  state.counters["late"] = static_cast<double>(f.late);
  state.counters["lost"] = static_cast<double>(f.lost);
  state.counters["pool"] = f.pool;
}

// One shape: the engine alone with as many writers as the shape has clients, then the server with that many
// clients, one after the other; the object layer in process once before the first shape.
void BM_VaultLoad(benchmark::State& state, int clients) {
  for (auto _ : state) {
    std::string why;
    if (!inProcess) inProcess = MeasureInProcess(&why);
    if (!inProcess) {
      state.SkipWithError(why.c_str());
      return;
    }
    const Figures engine = MeasureEngine(clients);
    const std::optional<Figures> load = MeasureLoad(clients, &why);
    if (!load) {
      state.SkipWithError(why.c_str());
      return;
    }
    Report(state, *load);
    state.counters["engine_units_per_s"] = engine.unitsPerSecond;
    state.counters["engine_failed"] = static_cast<double>(engine.failed);
    state.counters["engine_lost"] = static_cast<double>(engine.lost);
    state.counters["in_process_units_per_s"] = inProcess->unitsPerSecond;
    if (engine.unitsPerSecond > 0) state.counters["x_engine"] = load->unitsPerSecond / engine.unitsPerSecond;
    state.counters["x_in_process"] = load->unitsPerSecond / inProcess->unitsPerSecond;
    if (clients == 1) oneClientRate = load->unitsPerSecond;
    if (oneClientRate && *oneClientRate > 0) state.counters["x_one_client"] = load->unitsPerSecond / *oneClientRate;
  }
}

// Takes "--seconds=N", "--threads=N" and "--clients=N,N,..." out of the arguments (the rest are the benchmark
// library's).
void TakeOwnArguments(int* argc, char** argv) {
  const std::pair<const char*, int*> own[] = {{"--seconds=", &loadSeconds}, {"--threads=", &threadsPerProcess}};
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    bool taken = false;
    for (const auto& [prefix, value] : own) {
      if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
        *value = std::max(1, std::atoi(argv[i] + std::strlen(prefix)));
        taken = true;
      }
    }
    if (std::strncmp(argv[i], "--clients=", 10) == 0) {
      clientShapes.clear();
      std::istringstream list(argv[i] + 10);
      for (std::string count; std::getline(list, count, ',');) {
        clientShapes.push_back(std::max(1, std::atoi(count.c_str())));
      }
      taken = true;
    }
    if (!taken) argv[kept++] = argv[i];
  }
  *argc = kept;
}

// Registers the modules and the server's classes on the state root.
bool RegisterVault() {
  return Wait(Spawn({VAULTSVC_REGISTRAR, VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE, VAULTSVC_USERDB_MODULE,
                     VAULTSVC_SCRIPT_MODULE})) == 0 &&
         Wait(Spawn({VAULTSVC_PROGRAM, "-RegServer"})) == 0;
}

// The data store "Main", made by the server's first start.
bool MakeStore() {
  Server server(statePath + "/Main");
  const bool started = server.Started();
  if (!started) std::fprintf(stderr, "vaultsvc_bench: the vault server did not start:\n%s\n", server.Stop().c_str());
  server.Stop();
  return started;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--client") == 0) {
    return RunClient(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]),
                     std::atoi(argv[7]));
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
  if (!MakeStore()) return 1;
  for (int clients : clientShapes) {
    benchmark::RegisterBenchmark(("BM_VaultLoad/clients:" + std::to_string(clients)).c_str(),
                                 [clients](benchmark::State& state) { BM_VaultLoad(state, clients); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
