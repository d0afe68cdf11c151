// Calls across processes over the Unix socket: a null call (GetTypeInfoCount), a call with a 1 KiB string
// (Echo) and an enumerator's Next of 42 link records (Links) to the sample local server through the COM layer,
// against plain Cap'n Proto calls of the same shapes to a plain server process, and a raw ping-pong of a few
// bytes over a Unix socket to another process (the transport's floor), measured in the same run. The null calls
// (COM and plain) and the ping-pong run again on a busy machine (busy:1: every processor kept busy by other
// processes meanwhile), where each thread a call crosses waits for a processor. Prints the ratios after the run
// (aim: each COM call within 1.5x of its plain Cap'n Proto call, the null call within 3x of the ping-pong, idle or
// busy).
#include "Bare.capnp.h"
#include "BusyMachine.h"
#include "SampleIds.h"

#include <RpcSample/RpcSample.h>

#include <Rpc/Rpc.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Registry/Registry.h>

#include <benchmark/benchmark.h>
#include <capnp/ez-rpc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::map<std::string, double> gNs;
const std::u16string kText(1024, u'x');

template <class F>
double NsPerIteration(benchmark::State& state, F&& once) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) once();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0;
}

// The name a measurement is kept under: the busy machine's have their own.
std::string Key(const char* name, const benchmark::State& state) {
  return state.range(0) ? std::string(name) + " busy" : std::string(name);
}

void RegisterSampleServer() {
  const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_RpcSample) + u"\\LocalServer32";
  const std::u16string text = Utf8ToWide(CV_RPC_SAMPLE_SERVER);
  HKEY hkey = nullptr;
  RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hkey);
  RegSetValueExW(hkey, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hkey);
}

// The sample server's object, for the benchmark's thread (an STA, as the console programs are).
template <class Body>
void WithSampleObject(benchmark::State& state, Body&& body) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    ComPtr<IDispatch> object;
    const HRESULT hr = CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
      char message[64];
      std::snprintf(message, sizeof message, "sample server not reached (0x%08X)", static_cast<unsigned>(hr));
      state.SkipWithError(message);
    } else {
      body(object.Get());
    }
  }
  CoUninitialize();
}

void BM_ComNullCall(benchmark::State& state) {
  WithSampleObject(state, [&](IDispatch* object) {
    UINT count = 0;
    BusyMachine machine(state.range(0) != 0);
    gNs[Key("com null", state)] =
        NsPerIteration(state, [&] { benchmark::DoNotOptimize(object->GetTypeInfoCount(&count)); });
  });
}
BENCHMARK(BM_ComNullCall)->ArgName("busy")->Arg(0)->Arg(1)->UseRealTime();

void BM_ComStringCall(benchmark::State& state) {
  WithSampleObject(state, [&](IDispatch* object) {
    BStr text(kText);
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = text.Get();
    DISPPARAMS params{&arg, nullptr, 1, 0};
    gNs["com string"] = NsPerIteration(state, [&] {
      VARIANT result;
      VariantInit(&result);
      benchmark::DoNotOptimize(object->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
      VariantClear(&result);
    });
  });
}
BENCHMARK(BM_ComStringCall)->UseRealTime();

void BM_ComLinksNext(benchmark::State& state) {
  WithSampleObject(state, [&](IDispatch* object) {
    ComPtr<IRpcSampleCalls> calls;
    if (FAILED(object->QueryInterface(IID_IRpcSampleCalls, reinterpret_cast<void**>(&calls)))) {
      state.SkipWithError("no early-bound interface");
      return;
    }
    RpcSampleLink links[42];
    ULONG got = 0;
    gNs["com links"] = NsPerIteration(state, [&] { benchmark::DoNotOptimize(calls->Links(42, links, &got)); });
  });
}
BENCHMARK(BM_ComLinksNext)->UseRealTime();

// The plain server process, started once for the baseline benchmarks.
std::string BareSocket() {
  static std::string path;
  if (!path.empty()) return path;
  std::string root;
  CvStateDir("run", &root);
  path = root + "/bare.sock";
  const pid_t child = fork();
  if (child == 0) {
    execl(CV_RPC_BARE_SERVER, CV_RPC_BARE_SERVER, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  static pid_t server = child;
  std::atexit([] {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  });
  for (int i = 0; i < 500 && access(path.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return path;
}

void BM_BareNullCall(benchmark::State& state) {
  capnp::EzRpcClient client(kj::str("unix:", BareSocket().c_str()));
  auto bare = client.getMain<Bare>();
  auto& scope = client.getWaitScope();
  BusyMachine machine(state.range(0) != 0);
  gNs[Key("bare null", state)] = NsPerIteration(state, [&] {
    auto response = bare.countRequest().send().wait(scope);
    benchmark::DoNotOptimize(response.getCount());
  });
}
BENCHMARK(BM_BareNullCall)->ArgName("busy")->Arg(0)->Arg(1)->UseRealTime();

void BM_BareStringCall(benchmark::State& state) {
  capnp::EzRpcClient client(kj::str("unix:", BareSocket().c_str()));
  auto bare = client.getMain<Bare>();
  auto& scope = client.getWaitScope();
  const auto bytes = kj::arrayPtr(reinterpret_cast<const kj::byte*>(kText.data()), kText.size() * 2);
  gNs["bare string"] = NsPerIteration(state, [&] {
    auto request = bare.echoRequest();
    request.setText(bytes);
    auto response = request.send().wait(scope);
    benchmark::DoNotOptimize(response.getText().size());
  });
}
BENCHMARK(BM_BareStringCall)->UseRealTime();

void BM_BareLinksNext(benchmark::State& state) {
  capnp::EzRpcClient client(kj::str("unix:", BareSocket().c_str()));
  auto bare = client.getMain<Bare>();
  auto& scope = client.getWaitScope();
  gNs["bare links"] = NsPerIteration(state, [&] {
    auto request = bare.linksRequest();
    request.setCount(42);
    auto response = request.send().wait(scope);
    benchmark::DoNotOptimize(response.getLinks().size());
  });
}
BENCHMARK(BM_BareLinksNext)->UseRealTime();

// The transport's floor: eight bytes each way over a Unix socket to another process that sends them back.
void BM_RawPingPong(benchmark::State& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    char bytes[8];
    while (read(pair[1], bytes, sizeof bytes) == sizeof bytes && write(pair[1], bytes, sizeof bytes) == sizeof bytes) {
    }
    _exit(0);
  }
  close(pair[1]);
  char bytes[8] = {};
  {
    BusyMachine machine(state.range(0) != 0);  // gone before the socket closes: the spinners hold it too
    gNs[Key("raw ping-pong", state)] = NsPerIteration(state, [&] {
      if (write(pair[0], bytes, sizeof bytes) != sizeof bytes || read(pair[0], bytes, sizeof bytes) != sizeof bytes) {
        state.SkipWithError("the echo process went away");
      }
    });
  }
  close(pair[0]);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_RawPingPong)->ArgName("busy")->Arg(0)->Arg(1)->UseRealTime();

// Prints the measurement kept under key over the one kept under base, when both ran.
void PrintRatio(const char* what, const std::string& key, const std::string& base, const char* baseName,
                const char* measured = "COM") {
  if (gNs[key] > 0 && gNs[base] > 0) {
    std::printf("%s: %s / %s = %.2fx\n", what, measured, baseName, gNs[key] / gNs[base]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!CvRpcLoaded()) return 2;
  CvTempStateRoot root;
  RegisterSampleServer();
  // One object held for the whole run keeps the sample server up between benchmark runs: otherwise a run may
  // reach a server that is exiting after the previous run let its last object go.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComPtr<IUnknown> keeper;
  CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&keeper));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  keeper = nullptr;
  CoUninitialize();
  PrintRatio("null call", "com null", "bare null", "plain Cap'n Proto");
  PrintRatio("1 KiB string call", "com string", "bare string", "plain Cap'n Proto");
  PrintRatio("Next of 42 link records", "com links", "bare links", "plain Cap'n Proto");
  PrintRatio("null call", "com null", "raw ping-pong", "raw socket ping-pong");
  PrintRatio("null call, busy machine", "com null busy", "raw ping-pong busy", "raw socket ping-pong");
  PrintRatio("null call, busy machine", "com null busy", "bare null busy", "plain Cap'n Proto");
  PrintRatio("null call, busy machine", "bare null busy", "raw ping-pong busy", "raw socket ping-pong",
             "plain Cap'n Proto");
  return 0;
}
