#include <Base/Errors.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

std::atomic<int> g_attach{0};
std::atomic<int> g_detach{0};
void CountingHook(DWORD reason) { (reason == DLL_THREAD_ATTACH ? g_attach : g_detach)++; }

TEST(Threads, HandleSignalsEndWithExitCodeAndNotifications) {
  g_attach = g_detach = 0;
  CvThreadNotifyHook previous = CvSetThreadNotifyHook(CountingHook);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD tid = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID gate) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(gate), INFINITE);
        return GetCurrentThreadId() == 0 ? 1 : 42;
      },
      gate, 0, &tid);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_EQ(GetThreadId(thread), tid);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(g_attach, 1);
  EXPECT_EQ(g_detach, 1);
  CvSetThreadNotifyHook(previous);
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST(Threads, SuspendedThreadRunsAfterResume) {
  std::atomic<bool> ran{false};
  HANDLE thread = CreateThread(
      nullptr, 64 * 1024,
      [](LPVOID flag) -> DWORD {
        *static_cast<std::atomic<bool>*>(flag) = true;
        return 0;
      },
      &ran, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  CloseHandle(thread);
}

TEST(Threads, ExitThreadAndBeginThreadEx) {
  HANDLE exited = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { ExitThread(7); }, nullptr, 0, nullptr);
  unsigned tid = 0;
  uintptr_t crt = _beginthreadex(nullptr, 0, [](void*) -> unsigned { return 9; }, nullptr, 0, &tid);
  ASSERT_NE(crt, 0u);
  EXPECT_NE(tid, 0u);
  HANDLE both[2] = {exited, reinterpret_cast<HANDLE>(crt)};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(exited, &code);
  EXPECT_EQ(code, 7u);
  GetExitCodeThread(both[1], &code);
  EXPECT_EQ(code, 9u);
  errno = 0;
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(errno, EINVAL);
  for (HANDLE h : both) CloseHandle(h);
}

TEST(Threads, CurrentThreadPseudoHandleAndTimes) {
  HANDLE real = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  HANDLE waiter = CreateThread(
      nullptr, 0, [](LPVOID h) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(h), 0); }, real, 0,
      nullptr);
  WaitForSingleObject(waiter, 5000);
  DWORD code = 0;
  GetExitCodeThread(waiter, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT) << "this thread is running";
  EXPECT_EQ(GetThreadId(real), GetCurrentThreadId());

  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;
  FILETIME created, ended, kernel, user;
  ASSERT_TRUE(GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user));
  EXPECT_GT(user.dwLowDateTime | user.dwHighDateTime, 0u);
  EXPECT_GT(created.dwHighDateTime, 0u);
  EXPECT_FALSE(GetThreadTimes(reinterpret_cast<HANDLE>(0x7FFFFFFC), &created, &ended, &kernel, &user));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(waiter);
  CloseHandle(real);
}

TEST(Tls, SlotsArePerThreadAndFreshAfterReuse) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  EXPECT_TRUE(TlsSetValue(slot, &mine));
  void* seenByOther = &theirs;
  std::thread([&] {
    seenByOther = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
  }).join();
  EXPECT_EQ(seenByOther, nullptr);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DWORD again = TlsAlloc();
  EXPECT_EQ(again, slot) << "the lowest free slot is reused";
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a new slot reads null";
  TlsFree(again);
  EXPECT_EQ(TlsGetValue(5000), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
