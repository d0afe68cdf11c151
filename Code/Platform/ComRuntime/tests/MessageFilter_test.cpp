// Message filters (refusing incoming calls, retrying refused ones, messages that arrive while a call waits)
// and CoWaitForMultipleHandles.
#include "ApartmentThread.h"

#include <ComRuntime/MessageFilters.h>

#include <Base/Time.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A filter whose answers the test sets; records what it was asked.
class Filter : public CvObjectRoot, public IMessageFilter {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Filter, IMessageFilter>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  DWORD HandleInComingCall(DWORD type, HTASK, DWORD, LPINTERFACEINFO) override {
    callTypes.push_back(type);
    if (incoming.empty()) return SERVERCALL_ISHANDLED;
    DWORD answer = incoming.front();
    incoming.erase(incoming.begin());
    return answer;
  }
  DWORD RetryRejectedCall(HTASK callee, DWORD, DWORD rejectType) override {
    retries.push_back(rejectType);
    retryCallee = callee;
    return retryAnswer;
  }
  DWORD MessagePending(HTASK, DWORD, DWORD pendingType) override {
    pendingTypes.push_back(pendingType);
    if (onPending) onPending();
    return pendingAnswer;
  }

  static ComPtr<IMessageFilter> Make(Filter** raw) {
    ComPtr<IMessageFilter> out;
    CvCreator<Filter>::CreateInstance(nullptr, IID_IMessageFilter, reinterpret_cast<void**>(&out));
    *raw = static_cast<Filter*>(out.Get());
    return out;
  }

  std::vector<DWORD> incoming;  // answers to give in turn, then ISHANDLED
  DWORD retryAnswer = static_cast<DWORD>(-1);
  DWORD pendingAnswer = PENDINGMSG_WAITNOPROCESS;
  std::function<void()> onPending;
  std::vector<DWORD> callTypes, retries, pendingTypes;
  DWORD retryCallee = 0;
};

// A Probe in `owner` reached from `client` through a proxy; filters registered on either side.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = owner.Run([&] { return Probe::Make(&probe); });
    proxy = HandOver(owner, client, object.Get(), IID_IDispatch);
  }
  void TearDown() override {
    client.Run([&] {
      proxy.Reset();
      CoRegisterMessageFilter(nullptr, nullptr);
    });
    owner.Run([&] {
      object.Reset();
      CoRegisterMessageFilter(nullptr, nullptr);
    });
  }
  Filter* Install(ApartmentThread& where) {
    Filter* raw = nullptr;
    ComPtr<IMessageFilter> filter = Filter::Make(&raw);
    where.Run([&] { EXPECT_EQ(CoRegisterMessageFilter(filter.Get(), nullptr), S_OK); });
    return raw;
  }

  ApartmentThread owner, client;
  ComPtr<IDispatch> object, proxy;
  Probe* probe = nullptr;
};

TEST_F(FilterTest, RegistrationReturnsThePreviousFilter) {
  Filter* first = Install(client);
  client.Run([&] {
    ComPtr<IMessageFilter> previous;
    EXPECT_EQ(CoRegisterMessageFilter(nullptr, &previous), S_OK);
    EXPECT_EQ(previous.Get(), static_cast<IMessageFilter*>(first));
    EXPECT_EQ(CoRegisterMessageFilter(nullptr, &previous), S_OK);
    EXPECT_EQ(previous.Get(), nullptr);
  });
  ApartmentThread mta(COINIT_MULTITHREADED);
  EXPECT_EQ(mta.Run([] { return CoRegisterMessageFilter(nullptr, nullptr); }), CO_E_NOT_SUPPORTED);
}

// The callee's filter refuses; the caller's (or its absence) decides what becomes of the call.
TEST_F(FilterTest, RefusedCalls) {
  struct Case {
    const char* name;
    std::vector<DWORD> calleeAnswers;
    bool callerFilter;
    DWORD retryAnswer;
    HRESULT expected;
    size_t retries;
    bool ran;
  } cases[] = {
      {"rejected, no caller filter", {SERVERCALL_REJECTED}, false, 0, RPC_E_CALL_REJECTED, 0, false},
      {"busy, no caller filter", {SERVERCALL_RETRYLATER}, false, 0, RPC_E_SERVERCALL_RETRYLATER, 0, false},
      {"rejected, caller gives up", {SERVERCALL_REJECTED}, true, static_cast<DWORD>(-1), RPC_E_CALL_REJECTED, 1,
       false},
      {"busy twice, caller retries at once", {SERVERCALL_RETRYLATER, SERVERCALL_RETRYLATER}, true, 0, S_OK, 2, true},
      {"busy, caller retries after a pause", {SERVERCALL_RETRYLATER}, true, 120, S_OK, 1, true},
      {"handled", {}, true, static_cast<DWORD>(-1), S_OK, 0, true},
  };
  Filter* callee = Install(owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.Run([&] {
      callee->incoming = c.calleeAnswers;
      callee->callTypes.clear();
    });
    Filter* caller = nullptr;
    if (c.callerFilter) {
      caller = Install(client);
      caller->retryAnswer = c.retryAnswer;
    }
    probe->lastThread = 0;
    EXPECT_EQ(client.Run([&] { return Call(proxy.Get(), kThreadId); }), c.expected);
    EXPECT_EQ(probe->lastThread != 0, c.ran);
    EXPECT_EQ(owner.Run([&] { return callee->callTypes.size(); }), c.calleeAnswers.size() + (c.ran ? 1 : 0));
    client.Run([&] {
      if (caller) {
        EXPECT_EQ(caller->retries.size(), c.retries);
        if (!caller->retries.empty()) {
          EXPECT_EQ(caller->retries[0], c.calleeAnswers[0]);
          EXPECT_EQ(caller->retryCallee, owner.Id());
        }
      }
      CoRegisterMessageFilter(nullptr, nullptr);
    });
  }
  EXPECT_EQ(owner.Run([&] { return callee->callTypes.empty() ? 0u : callee->callTypes[0]; }),
            static_cast<DWORD>(CALLTYPE_TOPLEVEL));
}

// A message arriving while the caller waits goes to its filter: waiting on leaves it queued, canceling
// fails the call before it runs.
TEST_F(FilterTest, MessageArrivingDuringACall) {
  struct Case {
    const char* name;
    DWORD answer;
    HRESULT expected;
    bool ran;
  } cases[] = {{"wait on", PENDINGMSG_WAITNOPROCESS, S_OK, true},
               {"cancel", PENDINGMSG_CANCELCALL, RPC_E_CALL_CANCELED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner is busy in a plain wait, so the call stays queued until the filter lets it go.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread occupy([&] {
      owner.Run([&] {
        SetEvent(busy);
        WaitForSingleObject(release, INFINITE);
      });
    });
    WaitForSingleObject(busy, INFINITE);
    Filter* caller = Install(client);
    caller->pendingAnswer = c.answer;
    // Waiting on: the filter lets the owner go, and the call runs. Canceling: the owner stays busy until
    // the call has failed, so the call is still queued when it is canceled.
    if (c.answer != PENDINGMSG_CANCELCALL) caller->onPending = [&] { SetEvent(release); };
    probe->lastThread = 0;
    HRESULT hr = client.Run([&] {
      PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
      HRESULT result = Call(proxy.Get(), kThreadId);
      MSG msg{};
      EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "the message is still queued";
      EXPECT_EQ(caller->pendingTypes, std::vector<DWORD>{PENDINGTYPE_TOPLEVEL}) << "asked once";
      CoRegisterMessageFilter(nullptr, nullptr);
      return result;
    });
    SetEvent(release);
    occupy.join();
    EXPECT_EQ(hr, c.expected);
    owner.Run([] {});  // the canceled item has come and gone
    EXPECT_EQ(probe->lastThread != 0, c.ran);
    CloseHandle(release);
    CloseHandle(busy);
  }
}

TEST(CoWaitForMultipleHandles, Results) {
  ApartmentThread sta;
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* name;
    std::vector<HANDLE> handles;
    DWORD flags;
    DWORD timeout;
    HRESULT expected;
    DWORD index;
  } cases[] = {{"first signalled", {set, unset}, 0, 0, S_OK, 0},
               {"second signalled", {unset, set}, 0, 1000, S_OK, 1},
               {"wait-all not met", {set, unset}, COWAIT_WAITALL, 10, RPC_S_CALLPENDING, 0},
               {"timeout", {unset}, 0, 10, RPC_S_CALLPENDING, 0},
               {"no handles", {}, 0, 0, E_INVALIDARG, 0},
               {"unknown flag", {set}, 0x100, 0, E_INVALIDARG, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool inSta : {true, false}) {
      auto wait = [&] {
        DWORD index = 77;
        std::vector<HANDLE> h = c.handles;
        HRESULT hr = CoWaitForMultipleHandles(c.flags, c.timeout, static_cast<ULONG>(h.size()),
                                              h.empty() ? nullptr : h.data(), &index);
        EXPECT_EQ(hr, c.expected);
        if (hr == S_OK) {
          EXPECT_EQ(index, c.index);
        }
      };
      if (inSta) {
        sta.Run(wait);
      } else {
        wait();
      }
    }
  }
  EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 1, &set, nullptr), E_INVALIDARG);
  CloseHandle(set);
  CloseHandle(unset);
}

// An STA waiting in CoWaitForMultipleHandles serves a call to its object from another apartment (a plain
// wait would never return: the event is set only after the call) and the call items posted to it.
TEST(CoWaitForMultipleHandles, StaServesCallsAndMessagesWhileWaiting) {
  ApartmentThread sta, other;
  ComPtr<IDispatch> object = sta.Run([] { return Probe::Make(); });
  ComPtr<IDispatch> proxy = HandOver(sta, other, object.Get(), IID_IDispatch);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> posted{0};
  std::thread caller([&] {
    other.Run([&] { EXPECT_EQ(ThreadOf(proxy.Get()), sta.Id()); });
    SetEvent(event);
  });
  sta.Run([&] {
    CvPostThreadCall(GetCurrentThreadId(), [](void* n) { ++*static_cast<std::atomic<int>*>(n); }, &posted);
    DWORD index = 5;
    EXPECT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &event, &index), S_OK);
    EXPECT_EQ(index, 0u);
  });
  caller.join();
  EXPECT_EQ(posted.load(), 1);
  other.Run([&] { proxy.Reset(); });
  sta.Run([&] { object.Reset(); });
  CloseHandle(event);
}

// Messages that arrive for an STA waiting in CoWaitForMultipleHandles without a filter: one sent to its window
// is handled in the wait (the sender waits for it); posted ones, to the window or the thread, WM_QUIT among
// them, stay queued for the thread's own loop.
struct WaitWindow {
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER || message == WM_USER + 1) ++handled[message - WM_USER];
    return message == WM_USER + 1 ? 7 : DefWindowProcW(hwnd, message, wParam, lParam);
  }
  static inline std::atomic<int> handled[2] = {0, 0};  // WM_USER (posted), WM_USER + 1 (sent)
};

TEST(CoWaitForMultipleHandles, LeavesPostedMessagesQueued) {
  for (auto& n : WaitWindow::handled) n = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WaitWindow::Proc;
  wc.lpszClassName = u"CvComRtWaitWindow";
  RegisterClassW(&wc);
  ApartmentThread sta;
  HWND window = sta.Run([] {
    return CreateWindowExW(0, u"CvComRtWaitWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  });
  ASSERT_TRUE(window);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread sender([&] {
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 7);
    SetEvent(event);
  });
  sta.Run([&] {
    PostMessageW(window, WM_USER, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    DWORD index = 5;
    EXPECT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &event, &index), S_OK);
    EXPECT_EQ(WaitWindow::handled[1].load(), 1) << "the sent message";
    EXPECT_EQ(WaitWindow::handled[0].load(), 0) << "the posted one waits";
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, window, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop's WM_QUIT was kept for it";
    DestroyWindow(window);
  });
  sender.join();
  CloseHandle(event);
}

}  // namespace
