#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "HelperProcess.h"

namespace {

// A thread with a message queue that runs GetMessageW/DispatchMessageW until WM_QUIT, owning a message-only
// window of windowClass when one is named.
class PumpThread {
 public:
  explicit PumpThread(const char16_t* windowClass = nullptr) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, windowClass] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      if (windowClass) {
        window_ = CreateWindowExW(0, windowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      }
      id_ = GetCurrentThreadId();
      SetEvent(ready_);
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    WaitForSingleObject(ready_, INFINITE);
  }
  ~PumpThread() {
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(ready_);
  }
  DWORD Id() const { return id_; }
  HWND Window() const { return window_; }

 private:
  HANDLE ready_;
  std::atomic<DWORD> id_{0};
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

TEST(MessageQueue, PostPeekGetOrderAndRanges) {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  DWORD me = GetCurrentThreadId();
  for (UINT m : {WM_USER + 1, WM_APP + 1, WM_USER + 2, WM_NULL}) ASSERT_TRUE(PostThreadMessageW(me, m, m, 0));

  struct Case {
    const char* what;
    UINT min, max, flags;
    BOOL found;
    UINT message;
  } cases[] = {
      {"range picks the first match", WM_APP, 0xBFFF, PM_NOREMOVE, TRUE, WM_APP + 1},
      {"NOREMOVE leaves it", WM_APP, 0xBFFF, PM_REMOVE, TRUE, WM_APP + 1},
      {"removed", WM_APP, 0xBFFF, PM_REMOVE, FALSE, 0},
      {"no range: posting order", 0, 0, PM_REMOVE, TRUE, WM_USER + 1},
      {"next in order", 0, 0, PM_REMOVE, TRUE, WM_USER + 2},
      {"WM_NULL is a message too", 0, 0, PM_REMOVE, TRUE, WM_NULL},
      {"empty", 0, 0, PM_REMOVE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msg = MSG{};
    EXPECT_EQ(PeekMessageW(&msg, nullptr, c.min, c.max, c.flags), c.found);
    if (c.found) {
      EXPECT_EQ(msg.message, c.message);
      EXPECT_EQ(msg.wParam, c.message);
      EXPECT_EQ(msg.hwnd, nullptr);
    }
  }
}

TEST(MessageQueue, QuitComesAfterPostedMessages) {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  PostQuitMessage(3);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(MessageQueue, PostingNeedsAQueue) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);
  });
  while (!tid) std::this_thread::yield();
  EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  SetEvent(go);
  t.join();
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_CV_CALL, 0, 0)) << "reserved for call items";
  CloseHandle(go);
}

TEST(MessageQueue, MsgWaitReturnsForQueuedInputAndObjects) {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLEVENTS), WAIT_OBJECT_0 + 1)
      << "input already seen still counts";
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_POSTMESSAGE, 0), WAIT_OBJECT_0);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0) << "objects first";
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  ResetEvent(event);

  DWORD me = GetCurrentThreadId();
  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageW(me, WM_APP, 0, 0);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "woken by the post";
  poster.join();
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  CloseHandle(event);
}

// A thread that leaves other messages queued waits for new ones only: the old ones do not end its wait, a message
// posted after its last look does, also one posted between that look and the wait.
TEST(MessageQueue, MsgWaitForNewInputSkipsMessagesAlreadySeen) {
  MSG msg;
  const DWORD me = GetCurrentThreadId();
  PostThreadMessageW(me, WM_USER, 0, 0);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 30, QS_ALLINPUT, MWMO_CV_NEWINPUT), WAIT_TIMEOUT)
      << "the queued message was seen";
  PostThreadMessageW(me, WM_USER + 1, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, MWMO_CV_NEWINPUT), WAIT_OBJECT_0)
      << "posted after the last look, before the wait";
  PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE);

  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageW(me, WM_USER + 2, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, MWMO_CV_NEWINPUT), WAIT_OBJECT_0)
      << "posted during the wait";
  poster.join();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// A queued call item ends the wait however it was looked at: a filtered or non-removing look that saw it without
// running it must not leave it waiting, since its caller may be what this thread waits for.
TEST(MessageQueue, MsgWaitForNewInputEndsForACallItemAlreadySeen) {
  MSG msg;
  bool ran = false;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  ASSERT_TRUE(CvPostThreadCall(GetCurrentThreadId(), [](void* ctx) { *static_cast<bool*>(ctx) = true; }, &ran));
  PeekMessageW(&msg, nullptr, 1, WM_CV_CALL - 1, PM_NOREMOVE);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, MWMO_CV_NEWINPUT), WAIT_OBJECT_0);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_TRUE(ran);
}

TEST(MessageQueue, CallItemRunsOnTargetThreadWhenDispatched) {
  PumpThread pump;
  struct Call {
    DWORD ranOn = 0;
    HANDLE done;
  } call{0, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_TRUE(CvPostThreadCall(
      pump.Id(),
      [](void* ctx) {
        auto* c = static_cast<Call*>(ctx);
        c->ranOn = GetCurrentThreadId();
        SetEvent(c->done);
      },
      &call));
  EXPECT_EQ(WaitForSingleObject(call.done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(call.ranOn, pump.Id());
  EXPECT_FALSE(CvPostThreadCall(0x7FFFFFF0, [](void*) {}, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  CloseHandle(call.done);
}

LRESULT CALLBACK_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(GetCurrentThreadId());
  if (message == WM_USER + 1) return GetWindowLongPtrW(hwnd, GWLP_USERDATA) + static_cast<LRESULT>(wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The stress below: posters send to the receiver's window and post to its thread; the receiver, asked by
// kBounce, makes the helper send kBack to it while it waits in SendMessageW.
constexpr UINT kPosted = WM_USER + 10;  // wParam: the poster's index
constexpr UINT kSent = WM_USER + 11;
constexpr UINT kBounce = WM_USER + 12;  // lParam: the window to send kBack to
constexpr UINT kBack = WM_USER + 13;

struct ReceiverCounts {  // the receiver's thread only
  int posted = 0, sent = 0, back = 0, bounces = 0;
};

LRESULT WakeStressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* counts = reinterpret_cast<ReceiverCounts*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == kSent) ++counts->sent;
  if (message == kBack) ++counts->back;
  if (message == kBounce) return SendMessageW(reinterpret_cast<HWND>(lParam), kBack, 0, 0);
  return message == kSent || message == kBack ? 1 : DefWindowProcW(hwnd, message, wParam, lParam);
}

// Work the compiler keeps: the receiver runs, not sleeping, while messages arrive.
void BusyWork(int steps) {
  static std::atomic<int> sink{0};
  for (int i = 0; i < steps; ++i) sink.fetch_add(1, std::memory_order_relaxed);
}

// Every message reaches a thread that sleeps on its queue in each of its ways in turn (GetMessageW, a pumping wait
// on a handle that never signals, SendMessageW to a thread that sends back meanwhile) and works between them, so
// messages also arrive while nobody sleeps. Each poster waits for its post to be taken before its next send, so a
// lost wake-up leaves every thread waiting: the deadline then ends the run as a failure.
TEST(MessageQueue, EveryMessageWakesItsThreadWhicheverWayItSleeps) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WakeStressProc;
  wc.lpszClassName = u"CvSyncWakeStress";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kPosters = 4, kEach = 500, kTotal = kPosters * kEach;
  auto helper = std::make_unique<PumpThread>(u"CvSyncWakeStress");
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE taken[kPosters];
  for (HANDLE& h : taken) h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ReceiverCounts counts;
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> receiverId{0};

  std::thread receiver([&] {
    HWND own = CreateWindowExW(0, u"CvSyncWakeStress", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(own, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&counts));
    receiverId = GetCurrentThreadId();
    window = own;
    SetEvent(ready);
    auto take = [&](const MSG& msg) {
      if (msg.message != kPosted) return;
      ++counts.posted;
      SetEvent(taken[msg.wParam]);
    };
    for (int round = 0; counts.posted < kTotal || counts.sent < kTotal; ++round) {
      MSG msg;
      if (round % 3 == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) take(msg);
      if (round % 3 == 1) {
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) take(msg);
      }
      if (round % 3 == 2) {
        EXPECT_EQ(SendMessageW(helper->Window(), kBounce, 0, reinterpret_cast<LPARAM>(own)), 1);
        ++counts.bounces;
      }
      BusyWork(round % 64 * 50);
    }
    SetEvent(finished);
  });
  WaitForSingleObject(ready, INFINITE);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        SendMessageW(window, kSent, 0, 0);
        PostThreadMessageW(receiverId, kPosted, p, 0);
        WaitForSingleObject(taken[p], INFINITE);
      }
    });
  }
  if (WaitForSingleObject(finished, 120000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "a thread sleeping on its message queue missed a wake-up\n");
    std::abort();  // the threads wait forever; joining them would hang the run
  }
  for (auto& t : posters) t.join();
  receiver.join();
  helper.reset();
  UnregisterClassW(u"CvSyncWakeStress", nullptr);
  EXPECT_EQ(counts.posted, kTotal);
  EXPECT_EQ(counts.sent, kTotal);
  EXPECT_EQ(counts.back, counts.bounces);
  EXPECT_GT(counts.bounces, 0);
  for (HANDLE h : taken) CloseHandle(h);
  for (HANDLE h : {never, ready, finished}) CloseHandle(h);
}

TEST(MessageOnlyWindow, SendPostAndDestroy) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CALLBACK_Proc;
  wc.lpszClassName = u"CvSyncTestWindow";
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> owner{0};
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread windowThread([&] {
    HWND w = CreateWindowExW(0, u"cvsynctestwindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, 100);
    owner = GetCurrentThreadId();
    hwnd = w;
    SetEvent(created);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  WaitForSingleObject(created, INFINITE);
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(IsWindowUnicode(hwnd));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), owner.load());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), static_cast<LRESULT>(owner.load())) << "runs on the owner";
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 5, 0), 105);
  EXPECT_FALSE(DestroyWindow(hwnd)) << "only the owner destroys";
  EXPECT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
  EXPECT_TRUE(PostThreadMessageW(owner, WM_QUIT, 0, 0));
  windowThread.join();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  UnregisterClassW(u"CvSyncTestWindow", nullptr);
  CloseHandle(created);
}

TEST(RegisteredMessages, SameIdForEqualNamesInEveryProcess) {
  CvTempStateRoot root;
  UINT a = RegisterWindowMessageW(u"CvSyncTestMessage");
  UINT b = RegisterWindowMessageW(u"OtherMessage");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageW(u"cvsynctestMESSAGE"), a);
  HelperProcess helper("message-id", "CVSYNCTESTMESSAGE");
  EXPECT_EQ(helper.ReadLine(), std::to_string(a));
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
