// Test support for apartments: a thread that joins an apartment and runs test code on request, and Probe, an
// IDispatch object that reports where it runs, calls back, fails with error objects and fires events.
#pragma once

#include <ComRuntime/Apartments.h>
#include <ComRuntime/Marshal.h>

#include <Com/ComPtr.h>
#include <Com/ConnectionPoints.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

// A thread in an STA (COINIT_APARTMENTTHREADED) or the MTA that serves its message queue until destroyed.
class ApartmentThread {
 public:
  explicit ApartmentThread(DWORD coinit = COINIT_APARTMENTTHREADED) {
    std::promise<DWORD> ready;
    auto id = ready.get_future();
    thread_ = std::thread([this, coinit, ready = std::move(ready)]() mutable {
      CvEnsureMessageQueue();
      initResult = CoInitializeEx(nullptr, coinit);
      ready.set_value(GetCurrentThreadId());
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (SUCCEEDED(initResult)) CoUninitialize();
    });
    id_ = id.get();
  }
  ~ApartmentThread() {
    Run([] { PostQuitMessage(0); });
    thread_.join();
  }
  DWORD Id() const { return id_; }

  // Runs f on the thread (as a queue item) and returns its result; the caller waits without pumping.
  template <class F>
  auto Run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    CvPostThreadCall(id_, [](void* t) { (*static_cast<decltype(task)*>(t))(); }, &task);
    return result.get();
  }

  HRESULT initResult = E_UNEXPECTED;

 private:
  std::thread thread_;
  DWORD id_ = 0;
};

// Hands p (an interface of `from`'s apartment) to `to`'s apartment through a marshal stream.
template <class I>
ComPtr<I> HandOver(ApartmentThread& from, ApartmentThread& to, I* p, REFIID iid) {
  IStream* stream = from.Run([&] {
    IStream* s = nullptr;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(iid, p, &s), S_OK);
    return s;
  });
  return to.Run([&] {
    ComPtr<I> out;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
  });
}

// Probe's dispatch members.
enum ProbeMember : DISPID {
  kThreadId = 1,   // result: VT_I4 thread id of the call
  kCallBack = 2,   // calls kThreadId on the first VT_DISPATCH argument (or array's first element); result: its answer
  kFail = 3,       // E_FAIL with an error object "refused" from source "Probe"
  kMakeProbe = 4,  // result: VT_DISPATCH, a new Probe of the callee's apartment
  kDeferred = 5,   // DISP_E_EXCEPTION with an EXCEPINFO whose description is filled in late
  kFire = 6,       // calls kThreadId on every connected sink (event interface IDispatch)
  kMakeArray = 7,  // result: VT_ARRAY | VT_DISPATCH holding one new Probe of the callee's apartment
};

class Probe : public CvObjectRoot, public IDispatch, public IExternalConnection, public CvConnectionPointContainer {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Probe, IDispatch>(), CvEntry<Probe, IExternalConnection>(),
                                             CvEntry<Probe, IConnectionPointContainer>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  void FinalRelease() override { events_.UnadviseAll(); }

  static ComPtr<IDispatch> Make(Probe** raw = nullptr) {
    ComPtr<IDispatch> out;
    CvCreator<Probe>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    if (raw) *raw = static_cast<Probe*>(out.Get());
    return out;
  }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    lastThread = GetCurrentThreadId();
    switch (id) {
      case kThreadId:
        return I4(result, static_cast<LONG>(GetCurrentThreadId()));
      case kCallBack:
        for (UINT i = 0; params && i < params->cArgs; ++i) {
          if (IDispatch* target = Target(params->rgvarg[i]))
            return target->Invoke(kThreadId, IID_NULL, 0, DISPATCH_METHOD, &noArgs_, result, nullptr, nullptr);
        }
        return E_INVALIDARG;
      case kFail:
        return CvSetErrorInfo(E_FAIL, u"Probe", u"refused");
      case kMakeProbe:
        if (!result) return E_POINTER;
        result->vt = VT_DISPATCH;
        result->pdispVal = Make().Detach();
        return S_OK;
      case kMakeArray: {
        if (!result) return E_POINTER;
        result->vt = VT_ARRAY | VT_DISPATCH;
        result->parray = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
        static_cast<IDispatch**>(result->parray->pvData)[0] = Make().Detach();
        return S_OK;
      }
      case kDeferred:
        if (!excep) return E_POINTER;
        *excep = EXCEPINFO{};
        excep->scode = E_FAIL;
        excep->pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
          e->bstrDescription = SysAllocString(u"late");
          return S_OK;
        };
        return DISP_E_EXCEPTION;
      case kFire:
        return events_.FireEach<IDispatch>([&](IDispatch* sink) {
          return sink->Invoke(kThreadId, IID_NULL, 0, DISPATCH_METHOD, &noArgs_, nullptr, nullptr, nullptr);
        });
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  DWORD AddConnection(DWORD type, DWORD) override {
    if (type == EXTCONN_STRONG) ++added;
    return added - released;
  }
  DWORD ReleaseConnection(DWORD type, DWORD, BOOL) override {
    if (type == EXTCONN_STRONG) ++released;
    return added - released;
  }

  std::atomic<DWORD> lastThread{0};
  std::atomic<int> added{0};
  std::atomic<int> released{0};

 private:
  static HRESULT I4(VARIANT* v, LONG value) {
    if (v) {
      v->vt = VT_I4;
      v->lVal = value;
    }
    return S_OK;
  }
  static IDispatch* Target(const VARIANT& v) {
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    if (v.vt == (VT_ARRAY | VT_DISPATCH) && v.parray && v.parray->rgsabound[0].cElements)
      return static_cast<IDispatch**>(v.parray->pvData)[0];
    return nullptr;
  }
  DISPPARAMS noArgs_{};
  CvConnectionPoint events_{IID_IDispatch, this};
};

// Invokes member id of d with the given arguments (last argument first); *result receives the result.
inline HRESULT Call(IDispatch* d, DISPID id, VARIANT* result = nullptr, VARIANT* args = nullptr, UINT count = 0,
                    EXCEPINFO* excep = nullptr) {
  DISPPARAMS params{args, nullptr, count, 0};
  return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, excep, nullptr);
}

// The thread id that d reports (0 on failure).
inline DWORD ThreadOf(IDispatch* d) {
  VARIANT v{};
  return SUCCEEDED(Call(d, kThreadId, &v)) && v.vt == VT_I4 ? static_cast<DWORD>(v.lVal) : 0;
}
