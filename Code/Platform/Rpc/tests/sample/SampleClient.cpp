// A client of the sample local server in a process of its own. Without arguments, for the tests that end a client
// abruptly: activates the server, hands it a sink to hold, prints "ready" and then serves its apartment until it is
// killed. With "groups": prints how many groups the server's impersonation of it has enabled (on a connection of
// its own), and ends.
#include "SampleSink.h"

#include <Rpc/Rpc.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComPtr.h>
#include <Sync/Sync.h>

#include <cstdio>
#include <cstring>

namespace {

int PrintClientGroups(IDispatch* server) {
  VARIANT disable;
  disable.vt = VT_BOOL;
  disable.boolVal = VARIANT_FALSE;
  DISPPARAMS params{&disable, nullptr, 1, 0};
  VARIANT enabled;
  VariantInit(&enabled);
  if (FAILED(server->Invoke(kClientGroups, IID_NULL, 0, DISPATCH_METHOD, &params, &enabled, nullptr, nullptr))) {
    return 4;
  }
  std::printf("%ld\n", static_cast<long>(enabled.lVal));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!CvRpcLoaded() || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  ComPtr<IDispatch> server;
  HRESULT hr = CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return 3;
  if (argc > 1 && std::strcmp(argv[1], "groups") == 0) return PrintClientGroups(server.Get());
  ComPtr<IDispatch> sink;
  CvCreator<SampleSink>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink));
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = sink.Get();
  DISPPARAMS params{&arg, nullptr, 1, 0};
  if (FAILED(server->Invoke(kHold, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr))) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
