// The vault server under load: client processes, each with client threads, activate KSLocalServer in one vault
// server (started in the foreground on a temporary state root with the data store "Main" and 4 apartments), open
// sections and, for a bounded time, read the root object, write a counter of their own and commit, opening a new
// section every 20 rounds. The same work by one client thread in one process, in the same run, is the baseline.
//
// Printed per run: calls per second, the 99th-percentile latency of one call, failed calls, counters whose value
// read back in a new section differs from the increments the thread saw succeed (lost data), the apartments the
// server's pool held at its stop (every client's server object lives in an apartment of its own until the pool
// has grown to as many), and the load's throughput as a multiple of the baseline's.
//
//   vaultsvc_bench [--seconds N] [--processes N] [--threads N]      (5 s, 5 processes, 10 threads each)
// The clients are this program again: vaultsvc_bench --client THREADS MILLISECONDS RESULTFILE TAG.
#include "CKSLocalServer.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Rpc/Rpc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What one client thread saw.
struct ThreadResult {
  std::vector<uint32_t> latencies;  // microseconds per call
  long failed = 0;
  long lost = 0;
};

// Times one call into result; true when it succeeded.
template <class Call>
bool Timed(ThreadResult& result, Call&& call) {
  const auto start = Clock::now();
  const HRESULT hr = call();
  result.latencies.push_back(static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()));
  if (FAILED(hr)) ++result.failed;
  return SUCCEEDED(hr);
}

struct Session {
  ComPtr<DKSSection> section;
  ComPtr<DKSObject> root;
  BStr rootId;
};

HRESULT OpenSession(DKSDataStore* store, Session* session) {
  ComPtr<IDispatch> opened;
  HRESULT hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&session->section));
  ComPtr<IDispatch> root;
  if (SUCCEEDED(hr)) hr = session->section->get_RootObject(&root);
  if (SUCCEEDED(hr)) hr = root->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&session->root));
  if (SUCCEEDED(hr)) hr = session->root->GetIDText(&session->rootId);
  return hr;
}

// One client thread: its own server object, sections and counter, until the deadline.
void ClientThread(const std::u16string& counter, Clock::time_point deadline, ThreadResult& result) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    ++result.failed;
    return;
  }
  {
    ComPtr<DKSServer> server;
    ComPtr<IDispatch> found;
    ComPtr<DKSDataStore> store;
    Session session;
    const bool ready =
        Timed(result, [&] {
          return CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                  reinterpret_cast<void**>(&server));
        }) &&
        Timed(result, [&] { return server->GetDataStore(BStr(u"Main").Get(), &found); }) &&
        SUCCEEDED(found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store))) &&
        Timed(result, [&] { return OpenSession(store.Get(), &session); });
    long written = 0;
    const BStr name(counter);
    for (long round = 0; ready && Clock::now() < deadline; ++round) {
      if (round > 0 && round % 20 == 0) {
        Session next;
        if (Timed(result, [&] { return OpenSession(store.Get(), &next); })) session = std::move(next);
      }
      BStr id;
      Timed(result, [&] { return session.root->GetIDText(&id); });
      LONG value = 0;
      auto next = [&] { return session.section->get_NextSequenceNumber(session.rootId.Get(), name.Get(), &value); };
      if (Timed(result, next) &&
          Timed(result, [&] { return session.section->Commit(); })) {
        ++written;
      }
    }
    // What was committed is there for a new section.
    Session check;
    LONG stored = -1;
    if (ready && SUCCEEDED(OpenSession(store.Get(), &check)) &&
        SUCCEEDED(check.section->get_SequenceNumber(check.rootId.Get(), name.Get(), &stored))) {
      result.lost = std::labs(written - stored);
    } else if (ready) {
      result.lost = written;
    }
  }
  CoUninitialize();
}

// The client process: threads threads for milliseconds; writes each call's latency and its totals to file.
int RunClient(int threads, int milliseconds, const char* file, const std::string& tag) {
  if (!CvRpcLoaded()) return 2;
  // The object layer's interfaces reach this process's proxies through its module.
  if (!LoadLibraryW(Utf8ToWide(VAULTSVC_OBJSRV_MODULE).c_str())) return 2;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<ThreadResult> results(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back(ClientThread, Utf8ToWide(tag + "-" + std::to_string(i)), deadline, std::ref(results[i]));
  }
  for (auto& worker : workers) worker.join();
  std::ofstream out(file);
  long failed = 0, lost = 0;
  for (const auto& r : results) {
    failed += r.failed;
    lost += r.lost;
  }
  out << failed << ' ' << lost << '\n';
  for (const auto& r : results) {
    for (uint32_t latency : r.latencies) out << latency << '\n';
  }
  return out ? 0 : 2;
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
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The vault server in the foreground; its log lines are read until it has started, the rest at its stop.
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = Spawn({VAULTSVC_PROGRAM, "-foreground", "-apartments", "4", "-datastore", "Main", "-datafolder", folder},
                 out[1]);
    close(out[1]);
    output_ = fdopen(out[0], "r");
    char line[1024];
    while (output_ && std::fgets(line, sizeof line, output_)) {
      log_ += line;
      if (std::strstr(line, "has started")) {
        started_ = true;
        break;
      }
    }
  }
  ~Server() {
    if (output_) std::fclose(output_);
  }
  bool Started() const { return started_; }
  // Stops it in order; its whole log.
  std::string Stop() {
    kill(pid_, SIGTERM);
    char line[1024];
    while (output_ && std::fgets(line, sizeof line, output_)) log_ += line;
    Wait(pid_);
    return log_;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string log_;
  bool started_ = false;
};

struct Figures {
  double callsPerSecond = 0;
  double p99Ms = 0;
  long calls = 0, failed = 0, lost = 0;
  bool ended = true;
};

// Runs processes client processes of threads threads each for seconds against the running server.
Figures RunLoad(const std::string& program, const std::string& folder, int processes, int threads, int seconds,
                const std::string& name) {
  Figures figures;
  std::vector<pid_t> clients;
  std::vector<std::string> files;
  for (int p = 0; p < processes; ++p) {
    files.push_back(folder + "/" + name + "-" + std::to_string(p) + ".result");
    clients.push_back(Spawn({program, "--client", std::to_string(threads), std::to_string(seconds * 1000), files.back(),
                             name + std::to_string(p)}));
  }
  std::vector<uint32_t> latencies;
  for (size_t p = 0; p < clients.size(); ++p) {
    figures.ended = Wait(clients[p]) == 0 && figures.ended;
    std::ifstream in(files[p]);
    long failed = 0, lost = 0;
    if (!(in >> failed >> lost)) {
      figures.ended = false;
      continue;
    }
    figures.failed += failed;
    figures.lost += lost;
    for (uint32_t latency; in >> latency;) latencies.push_back(latency);
  }
  figures.calls = static_cast<long>(latencies.size());
  figures.callsPerSecond = static_cast<double>(figures.calls) / seconds;
  if (!latencies.empty()) {
    const size_t at = std::min(latencies.size() - 1, latencies.size() * 99 / 100);
    std::nth_element(latencies.begin(), latencies.begin() + static_cast<long>(at), latencies.end());
    figures.p99Ms = latencies[at] / 1000.0;
  }
  return figures;
}

void Print(const char* name, int processes, int threads, const Figures& f) {
  std::printf("%-9s %d process(es) x %2d thread(s): %8.1f calls/s, p99 %7.2f ms, %ld calls, %ld failed, %ld lost%s\n",
              name, processes, threads, f.callsPerSecond, f.p99Ms, f.calls, f.failed, f.lost,
              f.ended ? "" : ", a client did not end cleanly");
}

std::string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--client") == 0) {
    return RunClient(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
  }
  int seconds = 5, processes = 5, threads = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--processes") == 0) processes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::max(1, std::atoi(argv[i + 1]));
  }
  CvTempStateRoot root;  // inherited by the server and the clients
  const std::string folder = root.path() + "/Main";
  if (Wait(Spawn({VAULTSVC_REGISTRAR, VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE, VAULTSVC_USERDB_MODULE})) != 0 ||
      Wait(Spawn({VAULTSVC_PROGRAM, "-RegServer"})) != 0) {
    std::fprintf(stderr, "vaultsvc_bench: registration failed\n");
    return 1;
  }
  Server server(folder);
  if (!server.Started()) {
    std::fprintf(stderr, "vaultsvc_bench: the server did not start\n%s", server.Stop().c_str());
    return 1;
  }
  const std::string program = ProgramPath();
  const Figures baseline = RunLoad(program, root.path(), 1, 1, seconds, "base");
  const Figures load = RunLoad(program, root.path(), processes, threads, seconds, "load");
  const std::string log = server.Stop();

  Print("baseline", 1, 1, baseline);
  Print("load", processes, threads, load);
  if (baseline.callsPerSecond > 0) {
    std::printf("load throughput / baseline throughput: %.2f; p99 load / baseline: %.2f\n",
                load.callsPerSecond / baseline.callsPerSecond, baseline.p99Ms > 0 ? load.p99Ms / baseline.p99Ms : 0.0);
  }
  const size_t pool = log.find("apartment pool");
  if (pool != std::string::npos) {
    std::printf("server: %s\n", log.substr(pool, log.find('\n', pool) - pool).c_str());
  }
  return 0;
}
