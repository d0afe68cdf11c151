#include "FtIndexService.h"

#include "CContentIndexQuery.h"
#include "CContentIndexingService.h"
#include "FtIndexCatchUp.h"
#include "FtIndexServer.h"

#include <ftindex/FtIndexIds.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/CallSecurity.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Rpc/Rpc.h>
#include <Services/Services.h>
#include <Sync/Sync.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

HANDLE gStop = nullptr;
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
DWORD gExitCode = 0;

void Report(DWORD state, DWORD accepted, DWORD exitCode = 0) {
  if (!gStatusHandle) return;
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, accepted, exitCode, 0, 0, state == SERVICE_START_PENDING ? 30000u : 0u};
  SetServiceStatus(gStatusHandle, &status);
}

// Serves the classes until gStop is set; what the failed step answered, or S_OK.
HRESULT Serve() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return hr;
  // Every local account may reach the socket: the vault server is the index's client and keeps from its users
  // what they may not read. Other computers need a login (the remote-call layer's rule).
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                       EOAC_NONE, nullptr);
  hr = FtIndexServer::OpenIndex();
  const struct {
    const CLSID* clsid;
    CvCreateFunction create;
  } classes[] = {{&CLSID_ContentIndexQuery, &CvCreator<CContentIndexQuery>::CreateInstance},
                 {&CLSID_ContentIndexQueryByCatalog, &CvCreator<CContentIndexQuery>::CreateInstance},
                 {&CLSID_ContentIndexingService, &CvCreator<CContentIndexingService>::CreateInstance}};
  DWORD cookies[3] = {};
  for (size_t i = 0; i < 3 && SUCCEEDED(hr); ++i) {
    ComPtr<IUnknown> factory;
    hr = CvClassFactory::Make(classes[i].create, IID_IUnknown, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) {
      hr = CoRegisterClassObject(*classes[i].clsid, factory.Get(), CLSCTX_LOCAL_SERVER,
                                 REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookies[i]);
    }
  }
  if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
  if (SUCCEEDED(hr)) {
    Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
    FtIndexCatchUp catchUp(gStop);  // waited for before the classes go
    WaitForSingleObject(gStop, INFINITE);
  }
  for (DWORD cookie : cookies) {
    if (cookie) CoRevokeClassObject(cookie);
  }
  CvRpcCloseServerConnections();
  FtIndexServer::CloseIndex();
  CoUninitialize();
  return hr;
}

DWORD Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING, 0);
    SetEvent(gStop);
  }
  return NO_ERROR;
}

void ServiceMain(DWORD, LPWSTR*) {
  gStatusHandle = RegisterServiceCtrlHandlerExW(kFtIndexServiceName, Handler, nullptr);
  if (!gStatusHandle) return;
  Report(SERVICE_START_PENDING, 0);
  const HRESULT hr = Serve();
  gExitCode = SUCCEEDED(hr) ? 0 : static_cast<DWORD>(hr);
  Report(SERVICE_STOPPED, 0, gExitCode);
}

}  // namespace

int FtIndexService::RunAsService() {
  gStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static char16_t name[] = u"CvContentIndex";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "ftindexsvc: the service manager did not take the service (error %u)\n", GetLastError());
    return 2;
  }
  return gExitCode == 0 ? 0 : 2;
}

int FtIndexService::RunInForeground() {
  gStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter([signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    SetEvent(gStop);
  });
  waiter.detach();
  const HRESULT hr = Serve();
  if (FAILED(hr)) std::fprintf(stderr, "ftindexsvc: 0x%08X\n", static_cast<unsigned>(hr));
  return SUCCEEDED(hr) ? 0 : 2;
}
