// Creation of the vault server's objects on a named computer.
#include <KsTools/KsToolsConnection.h>

#include <objsrv/KsomServer.h>

#include <Com/StdRuntime.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/CallSecurity.h>

namespace {

// The vault server's entry object (KSLocalServer).
constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

}  // namespace

HRESULT KsToolsCreateObjectOnComputer(LPCWSTR computer, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  COAUTHINFO authentication{RPC_C_AUTHN_WINNT,           RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_PKT_INTEGRITY,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,          EOAC_NONE};
  COSERVERINFO server{0, const_cast<LPWSTR>(computer), &authentication, 0};
  COSERVERINFO* where = KsIsSameComputer(computer, nullptr) ? nullptr : &server;
  MULTI_QI entry{&iid, nullptr, S_OK};
  const HRESULT hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_ALL, where, 1, &entry);
  if (FAILED(hr)) return hr;
  if (SUCCEEDED(entry.hr)) *out = entry.pItf;
  return entry.hr;
}

HRESULT KsToolsConnectToServer(LPCWSTR computer, DKSServer** server) {
  return KsToolsCreateObjectOnComputer(computer, kLocalServer, IID_DKSServer, reinterpret_cast<void**>(server));
}
