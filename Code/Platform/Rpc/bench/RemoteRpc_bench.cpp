// Calls to another computer over TLS on loopback (a second state root's sample server on 127.0.0.2, reached by
// name with a password): a null call and a call with a 1 KiB string, reported beside the Unix-socket ones.
#include "OtherComputer.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <ComRuntime/Apartments.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The other computer's sample object, for the benchmark's thread (an STA); the computer lives for the run.
template <class Body>
void WithRemoteObject(benchmark::State& state, Body&& body) {
  sample::OtherComputer other;
  if (!other.ok()) {
    state.SkipWithError("the other computer did not start");
    return;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    sample::AuthIdentity alice(u"alice", u"", u"wonder land");
    std::u16string name = sample::kOtherName;
    COSERVERINFO server{0, name.data(), &alice.info, 0};
    MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
    const HRESULT hr = CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
    ComPtr<IDispatch> object;
    object.Attach(static_cast<IDispatch*>(query.pItf));
    if (FAILED(hr)) {
      char message[64];
      std::snprintf(message, sizeof message, "other computer not reached (0x%08X)", static_cast<unsigned>(hr));
      state.SkipWithError(message);
    } else {
      body(object.Get());
    }
  }
  CoUninitialize();
}

void BM_TlsNullCall(benchmark::State& state) {
  WithRemoteObject(state, [&](IDispatch* object) {
    UINT count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(object->GetTypeInfoCount(&count));
  });
}
BENCHMARK(BM_TlsNullCall)->UseRealTime();

void BM_TlsStringCall(benchmark::State& state) {
  WithRemoteObject(state, [&](IDispatch* object) {
    BStr text(std::u16string(1024, u'x'));
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = text.Get();
    DISPPARAMS params{&arg, nullptr, 1, 0};
    for (auto _ : state) {
      VARIANT result;
      VariantInit(&result);
      benchmark::DoNotOptimize(object->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
      VariantClear(&result);
    }
  });
}
BENCHMARK(BM_TlsStringCall)->UseRealTime();

}  // namespace
