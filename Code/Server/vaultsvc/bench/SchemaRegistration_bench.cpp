// The document model's registration of a new vault: a client makes a data store through a vault server (started
// in the foreground on the benchmark program's temporary state root) and opens its first section, which makes the
// vault's meta store and, with the model's registration among the data store's behaviours, installs its schema.
// BM_NewVault_WithSchema times that first section with the registration, BM_NewVault_WithoutSchema without it;
// their difference is the registration's time. Each iteration makes a new data store.
#include "CKSLocalServer.h"
#include "KsProductRoot.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The vault server in the foreground until the end of one benchmark; started once its log says so.
class ForegroundServer {
 public:
  explicit ForegroundServer(const std::string& folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execl(VAULTSVC_PROGRAM, VAULTSVC_PROGRAM, "-foreground", "-datastore", "Main", "-datafolder", folder.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string log;
    char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && log.find("has started") == std::string::npos && Clock::now() < deadline) {
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      log.append(buffer, static_cast<size_t>(got));
    }
    started_ = log.find("has started") != std::string::npos;
    close(out[0]);
  }
  ~ForegroundServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// Keeps of the new data store's behaviours only the model's registration (withSchema) or none.
void ChooseBehaviours(const std::u16string& name, bool withSchema) {
  const std::u16string path =
      std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + name + u"\\RegisterBehaviors";
  if (!withSchema) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, u"Frontcue.Register");  // a client's behaviour, not served by the vault server
  RegCloseKey(key);
}

void NewVault(benchmark::State& state, bool withSchema) {
  const char* root = std::getenv("CORVANA_ROOT");
  const std::string folder = std::string(root ? root : "/tmp") + (withSchema ? "/with" : "/without");
  ForegroundServer process(folder + "/Main");
  if (!process.Started() || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    state.SkipWithError("the vault server did not start");
    return;
  }
  {
    ComPtr<DKSServer> server;
    HRESULT hr = CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                  reinterpret_cast<void**>(&server));
    int made = 0;
    for (auto _ : state) {
      if (FAILED(hr)) break;
      const std::u16string name = (withSchema ? u"With" : u"Without") + Utf8ToWide(std::to_string(++made));
      const std::string place = folder + "/" + WideToUtf8(name);
      hr = server->CreateDataStore(BStr(name).Get(), BStr(Utf8ToWide(place + "/streams")).Get(),
                                   BStr(Utf8ToWide(place + "/data")).Get(), BStr(u"").Get());
      if (FAILED(hr)) break;
      ChooseBehaviours(name, withSchema);
      ComPtr<IDispatch> found;
      hr = server->GetDataStore(BStr(name).Get(), &found);
      ComPtr<DKSDataStore> store;
      if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
      if (FAILED(hr)) break;
      const auto start = Clock::now();
      ComPtr<IDispatch> section;
      hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &section);
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (FAILED(hr)) state.SkipWithError(("a new vault failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
  }
  CoUninitialize();
}

void BM_NewVault_WithSchema(benchmark::State& state) { NewVault(state, true); }
void BM_NewVault_WithoutSchema(benchmark::State& state) { NewVault(state, false); }

BENCHMARK(BM_NewVault_WithoutSchema)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewVault_WithSchema)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
