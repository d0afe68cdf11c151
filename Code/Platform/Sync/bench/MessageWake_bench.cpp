// Round trip of a call item between two threads that wait in MsgWaitForMultipleObjects: the latency the
// cross-apartment calls pay per call (post, wake, dispatch, reply).
#include <Sync/Sync.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

void Pump(std::atomic<bool>* stop) {
  MSG msg;
  while (!stop->load()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

void BM_CallItemRoundTrip(benchmark::State& state) {
  CvEnsureMessageQueue();
  DWORD caller = GetCurrentThreadId();
  std::atomic<bool> stop{false};
  std::atomic<DWORD> callee{0};
  std::thread server([&] {
    CvEnsureMessageQueue();
    callee = GetCurrentThreadId();
    Pump(&stop);
  });
  while (!callee) std::this_thread::yield();
  static DWORD s_caller;
  s_caller = caller;
  for (auto _ : state) {
    std::atomic<bool> replied{false};
    CvPostThreadCall(callee, [](void* ctx) {
      CvPostThreadCall(s_caller, [](void* r) { static_cast<std::atomic<bool>*>(r)->store(true); }, ctx);
    }, &replied);
    MSG msg;
    while (!replied.load()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
  }
  stop = true;
  CvPostThreadCall(callee, [](void*) {}, nullptr);
  server.join();
}
BENCHMARK(BM_CallItemRoundTrip);

void BM_UncontendedCriticalSection(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
}
BENCHMARK(BM_UncontendedCriticalSection);

}  // namespace

BENCHMARK_MAIN();
