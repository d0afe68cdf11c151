// An STA waiting for its outgoing call still handles messages sent to its windows; a COM call made while
// handling a message another thread sent fails at once instead of waiting on the blocked sender.
#include "ApartmentThread.h"

#include <gtest/gtest.h>

namespace {

// Sends WM_APP to the window named by its argument (VT_I8) and answers the window procedure's result.
class Sender : public CvObjectRoot, public IDispatch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Sender, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_I8) return E_INVALIDARG;
    auto hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(params->rgvarg[0].llVal));
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(SendMessageW(hwnd, WM_APP, 0, 0));
    return S_OK;
  }
};

// The client's window: answers WM_APP after calling the Probe proxy it is given (the call's result, or 42).
struct ClientWindow {
  static inline IDispatch* probe = nullptr;  // the client's proxy to a Probe elsewhere; null: no call
  static inline HRESULT callResult = E_UNEXPECTED;
  static inline BOOL inSend = FALSE;

  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
    inSend = InSendMessage();
    if (probe) callResult = Call(probe, kThreadId);
    return 42;
  }
  static HWND Make() {
    static ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = u"CvStaReentrancyClient";
      return RegisterClassExW(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, u"CvStaReentrancyClient", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  }
};

VARIANT WindowArg(HWND hwnd) {
  VARIANT v{};
  v.vt = VT_I8;
  v.llVal = reinterpret_cast<intptr_t>(hwnd);
  return v;
}

TEST(StaReentrancy, MessageSentToTheWaitingCallerIsHandled) {
  ApartmentThread owner, client;
  ComPtr<IDispatch> sender = owner.Run([] {
    ComPtr<IDispatch> out;
    CvCreator<Sender>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    return out;
  });
  ComPtr<IDispatch> proxy = HandOver(owner, client, sender.Get(), IID_IDispatch);
  client.Run([&] {
    ClientWindow::probe = nullptr;
    HWND hwnd = ClientWindow::Make();
    VARIANT arg = WindowArg(hwnd), result{};
    EXPECT_EQ(Call(proxy.Get(), 1, &result, &arg, 1), S_OK) << "the call completes";
    EXPECT_EQ(result.lVal, 42) << "the window procedure ran during the call";
    EXPECT_TRUE(ClientWindow::inSend);
    DestroyWindow(hwnd);
    proxy.Reset();
  });
  owner.Run([&] { sender.Reset(); });
}

// A COM call from a window procedure: refused while another thread waits on the message, allowed for a
// message the thread sent itself.
TEST(StaReentrancy, CallOutFromASentMessage) {
  struct Case {
    const char* name;
    bool fromOtherThread;
    HRESULT expected;
  } cases[] = {{"sent by another thread", true, RPC_E_CANTCALLOUT_ININPUTSYNCCALL},
               {"sent by the thread itself", false, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApartmentThread owner, client, third;
    ComPtr<IDispatch> sender = owner.Run([] {
      ComPtr<IDispatch> out;
      CvCreator<Sender>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
      return out;
    });
    ComPtr<IDispatch> probe = third.Run([] { return Probe::Make(); });
    ComPtr<IDispatch> senderProxy = HandOver(owner, client, sender.Get(), IID_IDispatch);
    ComPtr<IDispatch> probeProxy = HandOver(third, client, probe.Get(), IID_IDispatch);
    client.Run([&] {
      ClientWindow::probe = probeProxy.Get();
      ClientWindow::callResult = E_UNEXPECTED;
      HWND hwnd = ClientWindow::Make();
      if (c.fromOtherThread) {
        VARIANT arg = WindowArg(hwnd), result{};
        EXPECT_EQ(Call(senderProxy.Get(), 1, &result, &arg, 1), S_OK);
      } else {
        SendMessageW(hwnd, WM_APP, 0, 0);
      }
      EXPECT_EQ(ClientWindow::callResult, c.expected);
      ClientWindow::probe = nullptr;
      DestroyWindow(hwnd);
      senderProxy.Reset();
      probeProxy.Reset();
    });
    owner.Run([&] { sender.Reset(); });
    third.Run([&] { probe.Reset(); });
  }
}

}  // namespace
