#include "ApartmentState.h"
#include "ApartmentThread.h"

#include <ComRuntime/RemoteHooks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <thread>
#include <vector>

namespace {

// Runs f on a fresh thread that has joined nothing.
template <class F>
void OnFreshThread(F f) {
  std::thread(f).join();
}

// OleUninitialize undoes only a successful OleInitialize: after a refused one the thread's COM is untouched.
TEST(Apartment, OleUninitializeAfterAFailedOleInitialize) {
  OnFreshThread([] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, OleInitialize(nullptr));
    OleUninitialize();
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
    EXPECT_EQ(S_OK, CoGetApartmentType(&type, &qualifier));
    EXPECT_EQ(APTTYPE_MTA, type);
    EXPECT_EQ(APTTYPEQUALIFIER_NONE, qualifier) << "still joined explicitly";
    CoUninitialize();
  });
}

TEST(Apartment, InitialisationRules) {
  constexpr LPVOID kNull = nullptr;
  struct Case {
    const char* name;
    HRESULT (*first)();
    HRESULT firstResult;
    HRESULT (*second)();
    HRESULT secondResult;
    APTTYPE type;  // after the first call
  };
  auto sta = [] { return CoInitializeEx(kNull, COINIT_APARTMENTTHREADED); };
  auto mta = [] { return CoInitializeEx(kNull, COINIT_MULTITHREADED); };
  auto ole = [] { return OleInitialize(kNull); };
  auto legacy = [] { return CoInitialize(kNull); };
  auto reserved = [] {
    int x = 0;
    return CoInitializeEx(&x, COINIT_MULTITHREADED);
  };
  auto badFlags = [] { return CoInitializeEx(kNull, 0x100); };
  const Case cases[] = {
      {"sta twice", sta, S_OK, sta, S_FALSE, APTTYPE_STA},
      {"mta twice", mta, S_OK, mta, S_FALSE, APTTYPE_MTA},
      {"sta then mta", sta, S_OK, mta, RPC_E_CHANGED_MODE, APTTYPE_STA},
      {"mta then sta", mta, S_OK, sta, RPC_E_CHANGED_MODE, APTTYPE_MTA},
      {"mta then ole", mta, S_OK, ole, RPC_E_CHANGED_MODE, APTTYPE_MTA},
      {"ole then CoInitialize", ole, S_OK, legacy, S_FALSE, APTTYPE_STA},
      {"reserved pointer", reserved, E_INVALIDARG, sta, S_OK, APTTYPE_CURRENT},
      {"unknown flag", badFlags, E_INVALIDARG, mta, S_OK, APTTYPE_CURRENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnFreshThread([&] {
      EXPECT_EQ(c.first(), c.firstResult);
      if (SUCCEEDED(c.firstResult)) {
        APTTYPE type = APTTYPE_CURRENT;
        APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type == APTTYPE_MAINSTA ? APTTYPE_STA : type, c.type);
        EXPECT_EQ(qualifier, APTTYPEQUALIFIER_NONE);
      }
      HRESULT second = c.second();
      EXPECT_EQ(second, c.secondResult);
      // Every success is undone; a refused mode change owes nothing.
      if (SUCCEEDED(second)) CoUninitialize();
      if (SUCCEEDED(c.firstResult)) CoUninitialize();
      EXPECT_EQ(CvThreadApartment(), nullptr);
    });
  }
}

TEST(Apartment, UninitialisedThreadUsesTheMtaOnlyWhileItExists) {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  bool mtaAlreadyHeld = false;
  OnFreshThread([&] { mtaAlreadyHeld = CoGetApartmentType(&type, &qualifier) == S_OK; });
  if (!mtaAlreadyHeld) {
    OnFreshThread([&] {
      EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
      EXPECT_EQ(CvCurrentApartment(), nullptr);
      EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, Probe::Make().Get(), nullptr), E_INVALIDARG);
    });
  }
  ApartmentThread mta(COINIT_MULTITHREADED);
  OnFreshThread([&] {
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_IMPLICIT_MTA);
    EXPECT_EQ(CvCurrentApartment(), mta.Run([] { return CvCurrentApartment(); }));
  });
}

TEST(Apartment, HostApartmentFollowsTheThreadingModel) {
  ApartmentThread sta;
  ApartmentThread mta(COINIT_MULTITHREADED);
  CvApartment* staApt = sta.Run([] { return CvCurrentApartment(); });
  CvApartment* mtaApt = mta.Run([] { return CvCurrentApartment(); });
  EXPECT_EQ(sta.Run([] { return CvHostApartmentFor(ThreadingModel::Apartment); }), staApt);
  EXPECT_EQ(sta.Run([] { return CvHostApartmentFor(ThreadingModel::Both); }), staApt);
  EXPECT_EQ(sta.Run([] { return CvHostApartmentFor(ThreadingModel::Free); }), mtaApt);
  EXPECT_EQ(mta.Run([] { return CvHostApartmentFor(ThreadingModel::Both); }), mtaApt);
  // An apartment-model object made from the MTA lives in the runtime's host STA, which serves calls.
  CvApartment* host = mta.Run([] { return CvHostApartmentFor(ThreadingModel::Apartment); });
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->IsMta());
  EXPECT_NE(host, staApt);
  EXPECT_EQ(mta.Run([&] { return CvHostApartmentFor(ThreadingModel::Apartment); }), host);
  DWORD hostThread = mta.Run([&] {
    DWORD id = 0;
    auto body = [&]() -> HRESULT {
      id = GetCurrentThreadId();
      return S_OK;
    };
    EXPECT_EQ(CvRunOnApartment(host, body), S_OK);
    return id;
  });
  EXPECT_EQ(hostThread, host->ThreadId());
}

TEST(Apartment, CallsIntoTheMtaRunOnItsPoolAndIntoAnEndedStaFail) {
  ApartmentThread sta;
  ApartmentThread mta(COINIT_MULTITHREADED);
  CvApartment* mtaApt = mta.Run([] { return CvCurrentApartment(); });
  sta.Run([&] {
    DWORD ran = 0;
    CvApartment* seen = nullptr;
    auto body = [&]() -> HRESULT {
      ran = GetCurrentThreadId();
      seen = CvCurrentApartment();
      return S_FALSE;
    };
    EXPECT_EQ(CvRunOnApartment(mtaApt, body), S_FALSE);
    EXPECT_NE(ran, GetCurrentThreadId());
    EXPECT_EQ(seen, mtaApt);
  });
  CvApartment* ended = nullptr;
  {
    ApartmentThread gone;
    ended = gone.Run([] {
      CvApartment* a = CvCurrentApartment();
      a->AddRef();
      return a;
    });
  }
  auto body = []() -> HRESULT { return S_OK; };
  EXPECT_EQ(sta.Run([&] { return CvRunOnApartment(ended, body); }), RPC_E_DISCONNECTED);
  ended->Release();
}

// Calls queued to the MTA back to back, each waiting for the next to start: the pool must run every one of them
// at once, whether an idle thread polls for the next call or sleeps. Many rounds, so that calls arrive both
// while a pool thread polls and after it has gone to sleep.
TEST(Apartment, MtaPoolRunsEachQueuedCallWhileTheEarlierOnesWait) {
  ApartmentThread mta(COINIT_MULTITHREADED);
  CvApartment* apartment = mta.Run([] { return CvCurrentApartment(); });
  constexpr int kCalls = 6;
  struct Chain {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;   // how many calls have begun (they begin in order: each waits for the one before)
    int finished = 0;
  };
  struct Step {
    Chain* chain;
    int index;
  };
  auto run = [](void* context) {
    auto* step = static_cast<Step*>(context);
    Chain& chain = *step->chain;
    std::unique_lock<std::mutex> lock(chain.mutex);
    chain.changed.wait(lock, [&] { return chain.started == step->index; });
    ++chain.started;
    chain.changed.notify_all();
    // Each call but the last waits until the one after it has started.
    chain.changed.wait(lock, [&] { return step->index == kCalls - 1 || chain.started > step->index + 1; });
    ++chain.finished;
    chain.changed.notify_all();
  };
  for (int round = 0; round < 200; ++round) {
    Chain chain;
    Step steps[kCalls];
    for (int i = 0; i < kCalls; ++i) {
      steps[i] = {&chain, i};
      ASSERT_TRUE(CvPostToApartment(apartment, run, &steps[i]));
    }
    std::unique_lock<std::mutex> lock(chain.mutex);
    ASSERT_TRUE(chain.changed.wait_for(lock, std::chrono::minutes(1), [&] { return chain.finished == kCalls; }))
        << "round " << round << ": " << chain.started << " calls started, " << chain.finished << " finished";
    if (round % 2) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pool's threads go to sleep between rounds
    }
  }
}

// Threads posting to the MTA at once, while the pool's threads finish calls and go idle: each call runs once,
// none is left queued with every pool thread asleep.
TEST(Apartment, MtaPoolRunsEveryCallPostedByManyThreadsOnce) {
  ApartmentThread mta(COINIT_MULTITHREADED);
  CvApartment* apartment = mta.Run([] { return CvCurrentApartment(); });
  constexpr int kPosters = 4;
  constexpr int kCallsEach = 2000;
  struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> runs = std::vector<int>(kPosters * kCallsEach);
    int done = 0;
  } tally;
  struct Call {
    Tally* tally;
    int index;
  };
  std::vector<Call> calls(kPosters * kCallsEach);
  auto run = [](void* context) {
    auto* call = static_cast<Call*>(context);
    std::lock_guard<std::mutex> lock(call->tally->mutex);
    ++call->tally->runs[call->index];
    ++call->tally->done;
    call->tally->changed.notify_all();
  };
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = p * kCallsEach; i < (p + 1) * kCallsEach; ++i) {
        calls[i] = {&tally, i};
        EXPECT_TRUE(CvPostToApartment(apartment, run, &calls[i]));
      }
    });
  }
  for (auto& poster : posters) poster.join();
  std::unique_lock<std::mutex> lock(tally.mutex);
  ASSERT_TRUE(tally.changed.wait_for(lock, std::chrono::minutes(1), [&] { return tally.done == kPosters * kCallsEach; }))
      << tally.done << " calls ran";
  for (int i = 0; i < kPosters * kCallsEach; ++i) ASSERT_EQ(1, tally.runs[i]) << "call " << i;
}

}  // namespace
