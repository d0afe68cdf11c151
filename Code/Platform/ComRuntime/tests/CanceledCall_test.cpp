// A call that its caller's message filter canceled while it was still queued to a busy STA: the call's record is
// left to the target, and must not outlive the target's thread when that thread ends without coming to it.
#include "ApartmentState.h"
#include "ApartmentThread.h"

#include <ComRuntime/MessageFilters.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Cancels every call during which a message arrives.
class CancelingFilter : public CvObjectRoot, public IMessageFilter {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<CancelingFilter, IMessageFilter>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  DWORD HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override { return SERVERCALL_ISHANDLED; }
  DWORD RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
  DWORD MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_CANCELCALL; }
};

// On the calling (client) thread: registers a canceling filter, and calls proxy with a message waiting.
HRESULT CallWithAMessageArriving(IDispatch* proxy) {
  ComPtr<IMessageFilter> filter;
  CvCreator<CancelingFilter>::CreateInstance(nullptr, IID_IMessageFilter, reinterpret_cast<void**>(&filter));
  EXPECT_EQ(S_OK, CoRegisterMessageFilter(filter.Get(), nullptr));
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  const HRESULT hr = Call(proxy, kThreadId);
  MSG msg{};
  PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE);
  CoRegisterMessageFilter(nullptr, nullptr);
  return hr;
}

TEST(CanceledCall, ItsRecordGoesWhenTheTargetThreadEndsWithoutComingToIt) {
  ApartmentThread client;
  HANDLE unmarshaled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  IStream* stream = nullptr;
  std::promise<void> ready;
  // A target STA that serves its calls until its object reached the client, then stays busy, never serving its
  // queue, and ends without CoUninitialize: its queue goes with the thread, unrun.
  std::thread target([&] {
    CvEnsureMessageQueue();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ComPtr<IDispatch> probe = Probe::Make();
    EXPECT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, probe.Get(), &stream));
    ready.set_value();
    DWORD index = 0;
    CoWaitForMultipleHandles(0, INFINITE, 1, &unmarshaled, &index);
    SetEvent(busy);
    WaitForSingleObject(release, INFINITE);
  });
  ready.get_future().wait();
  const long before = CvCallItemsHeld();
  ComPtr<IDispatch> proxy = client.Run([&] {
    ComPtr<IDispatch> p;
    EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&p)));
    return p;
  });
  SetEvent(unmarshaled);
  WaitForSingleObject(busy, INFINITE);
  EXPECT_EQ(RPC_E_CALL_CANCELED, client.Run([&] { return CallWithAMessageArriving(proxy.Get()); }));
  EXPECT_EQ(before + 1, CvCallItemsHeld());  // left behind for the busy target
  SetEvent(release);
  target.join();
  client.Run([&] { proxy.Reset(); });  // the target is gone: its proxy lets go at once

  // The next call that may be canceled finds the target gone and frees the record.
  ApartmentThread other;
  ComPtr<IDispatch> object = other.Run([] { return Probe::Make(); });
  ComPtr<IDispatch> second = HandOver(other, client, object.Get(), IID_IDispatch);
  client.Run([&] {
    ComPtr<IMessageFilter> filter;
    CvCreator<CancelingFilter>::CreateInstance(nullptr, IID_IMessageFilter, reinterpret_cast<void**>(&filter));
    EXPECT_EQ(S_OK, CoRegisterMessageFilter(filter.Get(), nullptr));
    EXPECT_EQ(S_OK, Call(second.Get(), kThreadId));
    CoRegisterMessageFilter(nullptr, nullptr);
    second.Reset();
  });
  other.Run([&] { object.Reset(); });
  EXPECT_EQ(before, CvCallItemsHeld());
  for (HANDLE h : {unmarshaled, busy, release}) CloseHandle(h);
}

}  // namespace
