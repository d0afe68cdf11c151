// Calls between apartments through generated proxies: where they run, re-entrancy, wrong-thread use, error
// objects, EXCEPINFO, identity, connections, disconnection and events.
#include "ApartmentThread.h"

#include <ComRuntime/GlobalInterfaceTable.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

namespace {

// An object living in STA 1 (owner) and a proxy for it in STA 2 (client).
class CrossApartment : public ::testing::Test {
 protected:
  void SetUp() override {
    object = owner.Run([&] { return Probe::Make(&probe); });
    proxy = HandOver(owner, client, object.Get(), IID_IDispatch);
    ASSERT_TRUE(proxy);
  }
  void TearDown() override {
    client.Run([&] { proxy.Reset(); });
    owner.Run([&] { object.Reset(); });
  }

  ApartmentThread owner;
  ApartmentThread client;
  ComPtr<IDispatch> object;  // used on owner only
  ComPtr<IDispatch> proxy;   // used on client only
  Probe* probe = nullptr;
};

TEST_F(CrossApartment, CallRunsOnTheOwnersThread) {
  EXPECT_NE(proxy.Get(), object.Get());
  EXPECT_EQ(client.Run([&] { return ThreadOf(proxy.Get()); }), owner.Id());
}

TEST_F(CrossApartment, CallBackIntoTheWaitingCallerIsServed) {
  client.Run([&] {
    ComPtr<IDispatch> callback = Probe::Make();
    VARIANT arg{};
    arg.vt = VT_DISPATCH;
    arg.pdispVal = callback.Get();
    VARIANT result{};
    ASSERT_EQ(Call(proxy.Get(), kCallBack, &result, &arg, 1), S_OK);
    EXPECT_EQ(result.lVal, static_cast<LONG>(client.Id()));
  });
}

TEST_F(CrossApartment, ReturnedInterfacesArriveAsProxiesForTheCaller) {
  client.Run([&] {
    VARIANT made{};
    ASSERT_EQ(Call(proxy.Get(), kMakeProbe, &made), S_OK);
    ASSERT_EQ(made.vt, VT_DISPATCH);
    EXPECT_EQ(ThreadOf(made.pdispVal), owner.Id());
    made.pdispVal->Release();
  });
}

TEST_F(CrossApartment, ProxyUsedOutsideItsApartmentFailsWithWrongThread) {
  ApartmentThread other;
  other.Run([&] {
    VARIANT v{};
    EXPECT_EQ(Call(proxy.Get(), kThreadId, &v), RPC_E_WRONG_THREAD);
    ComPtr<IUnknown> unk;
    EXPECT_EQ(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), RPC_E_WRONG_THREAD);
  });
  EXPECT_EQ(owner.Run([&] {
    VARIANT v{};
    return Call(proxy.Get(), kThreadId, &v);
  }), RPC_E_WRONG_THREAD);
}

TEST_F(CrossApartment, ErrorObjectsCrossAndAbsentOnesLeaveTheCallersSlot) {
  client.Run([&] {
    EXPECT_EQ(Call(proxy.Get(), kFail), E_FAIL);
    ComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    BSTR text = nullptr;
    error->GetDescription(&text);
    EXPECT_EQ(std::u16string(text ? text : u""), u"refused");
    SysFreeString(text);

    CvSetErrorInfo(E_FAIL, u"Client", u"mine");
    EXPECT_NE(ThreadOf(proxy.Get()), 0u);
    error.Reset();
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    error->GetDescription(&text);
    EXPECT_EQ(std::u16string(text ? text : u""), u"mine");
    SysFreeString(text);
  });
  // The callee's own pending error object is not taken by calls passing through.
  owner.Run([] { CvSetErrorInfo(E_FAIL, u"Owner", u"pending"); });
  client.Run([&] { Call(proxy.Get(), kFail); });
  EXPECT_EQ(owner.Run([] {
    ComPtr<IErrorInfo> e;
    return GetErrorInfo(0, &e);
  }), S_OK);
}

TEST_F(CrossApartment, DeferredExceptionInfoIsFilledInBeforeItReturns) {
  client.Run([&] {
    EXCEPINFO excep{};
    ASSERT_EQ(Call(proxy.Get(), kDeferred, nullptr, nullptr, 0, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.pfnDeferredFillIn, nullptr);
    EXPECT_EQ(std::u16string(excep.bstrDescription ? excep.bstrDescription : u""), u"late");
    SysFreeString(excep.bstrDescription);
  });
}

TEST_F(CrossApartment, ProxyKeepsIdentityAndAnswersOnlyWhatTheObjectDoes) {
  client.Run([&] {
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(proxy->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
    ASSERT_EQ(cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    // A second hand-over to the same apartment reaches the same proxy manager.
    ComPtr<IEnumVARIANT> refused;
    EXPECT_EQ(proxy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&refused)), E_NOINTERFACE);
    EXPECT_EQ(refused.Get(), nullptr);

    ComPtr<IMultiQI> multi;
    ASSERT_EQ(proxy->QueryInterface(IID_IMultiQI, reinterpret_cast<void**>(&multi)), S_OK);
    MULTI_QI qi[2] = {{&IID_IConnectionPointContainer, nullptr, E_FAIL}, {&IID_IEnumVARIANT, nullptr, S_OK}};
    EXPECT_EQ(multi->QueryMultipleInterfaces(2, qi), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(qi[0].hr, S_OK);
    EXPECT_EQ(qi[1].hr, E_NOINTERFACE);
    if (qi[0].pItf) qi[0].pItf->Release();

    DWORD level = 0;
    EXPECT_EQ(CoSetProxyBlanket(proxy.Get(), 10, 0, nullptr, 6, 3, nullptr, 0), S_OK);
    EXPECT_EQ(CoQueryProxyBlanket(proxy.Get(), nullptr, nullptr, nullptr, &level, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(level, 6u);
  });
  EXPECT_EQ(owner.Run([&] {
    return CoQueryProxyBlanket(object.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }), E_NOINTERFACE);
  ComPtr<IDispatch> again = HandOver(owner, client, object.Get(), IID_IDispatch);
  client.Run([&] {
    ComPtr<IUnknown> a, b;
    proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    again->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.Get(), b.Get());
    again.Reset();
  });
}

TEST_F(CrossApartment, StrongConnectionsFollowHandOversAndReleases) {
  EXPECT_EQ(probe->added - probe->released, 1);
  ComPtr<IDispatch> second = HandOver(owner, client, object.Get(), IID_IDispatch);
  EXPECT_EQ(probe->added - probe->released, 2);
  client.Run([&] {
    second.Reset();
    proxy.Reset();
  });
  EXPECT_EQ(probe->added.load(), 2);
  EXPECT_EQ(probe->released.load(), 2);
}

TEST_F(CrossApartment, DisconnectedObjectFailsLaterCalls) {
  ASSERT_EQ(owner.Run([&] { return CoDisconnectObject(object.Get(), 0); }), S_OK);
  client.Run([&] {
    VARIANT v{};
    EXPECT_EQ(Call(proxy.Get(), kThreadId, &v), CO_E_OBJNOTCONNECTED);
  });
  EXPECT_EQ(probe->released.load(), 0);  // disconnection does not tell IExternalConnection
}

TEST_F(CrossApartment, EventFiredInOneApartmentReachesTheSinkOnItsThread) {
  Probe* sinkProbe = nullptr;
  ComPtr<IDispatch> sink = client.Run([&] { return Probe::Make(&sinkProbe); });
  DWORD cookie = 0;
  client.Run([&] {
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(proxy->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &point), S_OK);
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  });
  // Fired by the owner itself, while the sink's apartment merely serves its queue.
  EXPECT_EQ(owner.Run([&] { return Call(object.Get(), kFire); }), S_OK);
  EXPECT_EQ(sinkProbe->lastThread.load(), client.Id());
  // Fired on request of the client: the event comes back into the waiting caller.
  sinkProbe->lastThread = 0;
  EXPECT_EQ(client.Run([&] { return Call(proxy.Get(), kFire); }), S_OK);
  EXPECT_EQ(sinkProbe->lastThread.load(), client.Id());
  client.Run([&] {
    ComPtr<IConnectionPointContainer> cpc;
    proxy->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    ComPtr<IConnectionPoint> point;
    cpc->FindConnectionPoint(IID_IDispatch, &point);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    sink.Reset();
  });
}

TEST_F(CrossApartment, ObjectInTheMtaServesStaCallersFromItsPool) {
  ApartmentThread mta(COINIT_MULTITHREADED);
  ComPtr<IDispatch> free = mta.Run([] { return Probe::Make(); });
  ComPtr<IDispatch> remote = HandOver(mta, client, free.Get(), IID_IDispatch);
  DWORD ran = client.Run([&] { return ThreadOf(remote.Get()); });
  EXPECT_NE(ran, 0u);
  EXPECT_NE(ran, client.Id());
  client.Run([&] { remote.Reset(); });
  mta.Run([&] { free.Reset(); });
}

TEST_F(CrossApartment, GlobalInterfaceTableRegistersGetsAndRevokes) {
  // Clients reach the table through activation, from any apartment.
  ComPtr<IGlobalInterfaceTable> git = owner.Run([] {
    ComPtr<IGlobalInterfaceTable> table;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table)),
              S_OK);
    return table;
  });
  ASSERT_TRUE(git);
  ComPtr<IGlobalInterfaceTable> direct;
  ASSERT_EQ(CvGetGlobalInterfaceTable(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&direct)), S_OK);
  EXPECT_EQ(git.Get(), direct.Get());
  const int before = probe->added - probe->released;
  DWORD cookie = owner.Run([&] {
    DWORD c = 0;
    EXPECT_EQ(git->RegisterInterfaceInGlobal(object.Get(), IID_IDispatch, &c), S_OK);
    ComPtr<IDispatch> same;
    EXPECT_EQ(git->GetInterfaceFromGlobal(c, IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same.Get(), object.Get());
    return c;
  });
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(probe->added - probe->released, before + 1);
  ApartmentThread third;
  third.Run([&] {
    ComPtr<IDispatch> fetched;
    ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(&fetched)), S_OK);
    EXPECT_EQ(ThreadOf(fetched.Get()), owner.Id());
    fetched.Reset();
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(&fetched)), E_INVALIDARG);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  });
  EXPECT_EQ(probe->added - probe->released, before);
}

}  // namespace

// The sample in-process server, registered in a temporary state root, used across apartments.
#include <ComRuntime/Activation.h>
#include <ComRtSample/SampleServer.h>

#include <Base/StateRoot.h>

#include <dlfcn.h>

namespace {

class SampleSink : public CvObjectRoot, public ISampleEvents {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SampleSink, ISampleEvents>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Pinged(BSTR text, LONG) override {
    thread = GetCurrentThreadId();
    heard = text ? text : u"";
    return S_OK;
  }
  std::atomic<DWORD> thread{0};
  std::u16string heard;
};

class SampleAcrossApartments : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded here only to register it; activation loads it again by its registered path.
    module_ = dlopen(CV_SAMPLE_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module_, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    object_ = owner_.Run([] {
      ComPtr<ISample> s;
      EXPECT_EQ(CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_ISample,
                                 reinterpret_cast<void**>(&s)),
                S_OK);
      return s;
    });
    ASSERT_TRUE(object_);
    proxy_ = HandOver(owner_, client_, object_.Get(), IID_ISample);
    ASSERT_TRUE(proxy_);
  }
  void TearDown() override {
    client_.Run([&] { proxy_.Reset(); });
    owner_.Run([&] { object_.Reset(); });
    if (module_) dlclose(module_);
  }

  CvTempStateRoot root_;
  void* module_ = nullptr;
  ApartmentThread owner_;
  ApartmentThread client_;
  ComPtr<ISample> object_;
  ComPtr<ISample> proxy_;
};

TEST_F(SampleAcrossApartments, CreatedInOneStaAndCalledFromAnother) {
  client_.Run([&] {
    BSTR name = SysAllocString(u"World");
    BSTR text = nullptr;
    EXPECT_EQ(proxy_->Greet(name, &text), S_OK);
    EXPECT_EQ(std::u16string(text ? text : u""), u"Hello, World");
    SysFreeString(name);
    SysFreeString(text);
    LONG step = 0;
    EXPECT_EQ(proxy_->put_Step(4), S_OK);
    EXPECT_EQ(proxy_->get_Step(&step), S_OK);
    EXPECT_EQ(step, 4);

    BSTR why = SysAllocString(u"not here");
    EXPECT_EQ(proxy_->Refuse(why), SAMPLE_E_REFUSED);
    SysFreeString(why);
    ComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    BSTR description = nullptr;
    error->GetDescription(&description);
    EXPECT_EQ(std::u16string(description ? description : u""), u"not here");
    SysFreeString(description);
  });
}

TEST_F(SampleAcrossApartments, EventReachesASinkInTheCallersApartment) {
  SampleSink* sink = nullptr;
  client_.Run([&] {
    ComPtr<ISampleEvents> events;
    ASSERT_EQ(CvCreator<SampleSink>::CreateInstance(nullptr, IID_ISampleEvents, reinterpret_cast<void**>(&events)),
              S_OK);
    sink = static_cast<SampleSink*>(events.Get());
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(proxy_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_ISampleEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(events.Get(), &cookie), S_OK);
    BSTR text = SysAllocString(u"ping");
    EXPECT_EQ(proxy_->Fire(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(sink->thread.load(), client_.Id());
    EXPECT_EQ(sink->heard, u"ping");
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
  });
}

}  // namespace
