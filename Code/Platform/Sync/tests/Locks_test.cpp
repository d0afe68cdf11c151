#include <Sync/CriticalSection.h>
#include <Sync/Interlocked.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, RecursionAndOwner) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EXPECT_EQ(cs.OwningThread, nullptr);
  EnterCriticalSection(&cs);
  ASSERT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cs.OwningThread), GetCurrentThreadId());
  EXPECT_EQ(cs.RecursionCount, 2);

  BOOL otherEntered = TRUE;
  std::thread([&] { otherEntered = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherEntered);

  LeaveCriticalSection(&cs);
  std::thread([&] { otherEntered = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherEntered) << "one Leave of two Enters must keep the section";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.OwningThread, nullptr);
  std::thread([&] {
    otherEntered = TryEnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherEntered);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesUnderContention) {
  CRITICAL_SECTION cs;
  InitializeCriticalSectionAndSpinCount(&cs, 100);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(SrwLock, SharedAndExclusiveExclude) {
  SRWLOCK lock = SRWLOCK_INIT;
  auto tryFromOtherThread = [&](bool exclusive) {
    BOOLEAN got = 0;
    std::thread([&] {
      got = exclusive ? TryAcquireSRWLockExclusive(&lock) : TryAcquireSRWLockShared(&lock);
      if (got) exclusive ? ReleaseSRWLockExclusive(&lock) : ReleaseSRWLockShared(&lock);
    }).join();
    return got != 0;
  };
  AcquireSRWLockShared(&lock);
  EXPECT_TRUE(tryFromOtherThread(false));
  EXPECT_FALSE(tryFromOtherThread(true));
  ReleaseSRWLockShared(&lock);
  AcquireSRWLockExclusive(&lock);
  EXPECT_FALSE(tryFromOtherThread(false));
  EXPECT_FALSE(tryFromOtherThread(true));
  ReleaseSRWLockExclusive(&lock);
  EXPECT_TRUE(tryFromOtherThread(true));
}

TEST(SrwLock, WritersSeeConsistentState) {
  SRWLOCK lock = SRWLOCK_INIT;
  long a = 0, b = 0;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        if (t % 2) {
          AcquireSRWLockExclusive(&lock);
          ++a;
          ++b;
          ReleaseSRWLockExclusive(&lock);
        } else {
          AcquireSRWLockShared(&lock);
          if (a != b) torn = true;
          ReleaseSRWLockShared(&lock);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(a, 20000);
}

// Whether thread tid of this process is asleep (in the kernel, waiting). Polls for up to ten seconds; a
// thread that never blocks gives false.
bool BecomesBlocked(DWORD tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  for (int i = 0; i < 10000; ++i) {
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(SrwLock, WaitingWriterGoesBeforeNewReaders) {
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<int> turn{0};
  int writerTurn = -1, readerTurn = -1;
  std::atomic<DWORD> writerTid{0}, readerTid{0};
  AcquireSRWLockShared(&lock);
  std::thread writer([&] {
    writerTid = GetCurrentThreadId();
    AcquireSRWLockExclusive(&lock);
    writerTurn = turn++;
    ReleaseSRWLockExclusive(&lock);
  });
  while (!writerTid) std::this_thread::yield();
  ASSERT_TRUE(BecomesBlocked(writerTid));
  BOOLEAN late = TryAcquireSRWLockShared(&lock);
  EXPECT_FALSE(late) << "a new reader must not pass a waiting writer";
  if (late) ReleaseSRWLockShared(&lock);
  std::thread reader([&] {
    readerTid = GetCurrentThreadId();
    AcquireSRWLockShared(&lock);
    readerTurn = turn++;
    ReleaseSRWLockShared(&lock);
  });
  while (!readerTid) std::this_thread::yield();
  EXPECT_TRUE(BecomesBlocked(readerTid));
  ReleaseSRWLockShared(&lock);
  writer.join();
  reader.join();
  EXPECT_EQ(writerTurn, 0);
  EXPECT_EQ(readerTurn, 1);
  EXPECT_TRUE(TryAcquireSRWLockExclusive(&lock)) << "free again";
  ReleaseSRWLockExclusive(&lock);
}

TEST(Interlocked, ResultsAndValues) {
  LONG v = 5;
  LONGLONG w = 1ll << 40;
  void* p = nullptr;
  int x = 0, y = 0;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 5);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(InterlockedExchange(&v, 1), 8);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1) << "no swap when the comparand differs";
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedIncrement64(&w), (1ll << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 7, (1ll << 40) + 1), (1ll << 40) + 1);
  EXPECT_EQ(InterlockedExchangeAdd64(&w, -7), 7);
  EXPECT_EQ(InterlockedExchangePointer(&p, &x), nullptr);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, nullptr), &x);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
  EXPECT_EQ(p, &y);
}

}  // namespace
