// A call from one STA to an object in another (through the generated IDispatch proxy: queue item, owner's
// dispatch, caller's pumping wait) against the floor of any such hand-off: a two-thread ping-pong over a
// mutex and condition variable. Prints the ratio of the two after the run (aim: within 3x).
#include <ComRuntime/Apartments.h>
#include <ComRuntime/Marshal.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Sync/Message.h>
#include <Sync/Thread.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace {

double gCrossNs = 0;
double gPingPongNs = 0;

class Nothing : public CvObjectRoot, public IDispatch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Nothing, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

template <class F>
double NsPerIteration(benchmark::State& state, F&& once) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) once();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0;
}

void BM_CrossApartmentCall(benchmark::State& state) {
  // STA 1: a thread that makes the object, hands it out in a stream and serves its queue.
  std::promise<IStream*> packet;
  std::promise<DWORD> quitTo;
  std::thread owner([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IDispatch> object;
    CvCreator<Nothing>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    IStream* stream = nullptr;
    CoMarshalInterThreadInterfaceInStream(IID_IDispatch, object.Get(), &stream);
    quitTo.set_value(GetCurrentThreadId());
    packet.set_value(stream);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    object.Reset();
    CoUninitialize();
  });
  // STA 2: the benchmark's thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  DWORD ownerThread = quitTo.get_future().get();
  ComPtr<IDispatch> proxy;
  if (FAILED(CoGetInterfaceAndReleaseStream(packet.get_future().get(), IID_IDispatch,
                                            reinterpret_cast<void**>(&proxy)))) {
    state.SkipWithError("no proxy");
  } else {
    UINT count = 0;
    gCrossNs = NsPerIteration(state, [&] { benchmark::DoNotOptimize(proxy->GetTypeInfoCount(&count)); });
  }
  proxy.Reset();
  PostThreadMessageW(ownerThread, WM_QUIT, 0, 0);
  owner.join();
  CoUninitialize();
}
BENCHMARK(BM_CrossApartmentCall)->UseRealTime();

void BM_MutexPingPong(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  long ping = 0, pong = 0;
  bool stop = false;
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return stop || ping != pong; });
      if (stop) return;
      pong = ping;
      cv.notify_all();
    }
  });
  gPingPongNs = NsPerIteration(state, [&] {
    std::unique_lock<std::mutex> lock(m);
    ++ping;
    cv.notify_all();
    cv.wait(lock, [&] { return pong == ping; });
  });
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  cv.notify_all();
  other.join();
}
BENCHMARK(BM_MutexPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gCrossNs > 0 && gPingPongNs > 0)
    std::printf("cross-apartment call / mutex ping-pong = %.2f (%.0f ns / %.0f ns)\n", gCrossNs / gPingPongNs,
                gCrossNs, gPingPongNs);
  return 0;
}
