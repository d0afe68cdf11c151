// The server-wide settings, each one property of the vault server's object.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsSettings.h>

#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

// The outside class on a task server computer whose creation proves that the task server answers there.
constexpr CLSID kTaskServerProbe = {0x51877EF6, 0xC858, 0x48E9, {0xAC, 0x18, 0x99, 0xFC, 0xC1, 0x80, 0xBD, 0x6C}};
constexpr IID kTaskServerProbeFace = {0xD2933CCE, 0x23B1, 0x4F13, {0x9B, 0xF9, 0x97, 0x93, 0x9C, 0xBF, 0xD2, 0x16}};

// The server's face Face on computer.
template <class Face>
HRESULT ServerFace(LPCWSTR computer, ComPtr<Face>& face) {
  ComPtr<DKSServer> server;
  const HRESULT hr = KsToolsConnectToServer(computer, &server);
  return FAILED(hr) ? hr : server.As(face.ReleaseAndGetAddressOf());
}

}  // namespace

HRESULT KsToolsGetDefaultAddress(LPCWSTR computer, BSTR* name, IErrorInfo** error) {
  if (!name) return E_POINTER;
  *name = nullptr;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  hr = server->get_DefaultDataStore(name);
  KsToolsCheckError(server.Get(), IID_DKSServer, hr, error);
  return hr;
}

HRESULT KsToolsSetDefaultAddress(LPCWSTR computer, LPCWSTR name, IErrorInfo** error) {
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  hr = server->put_DefaultDataStore(name ? BStr(name).Get() : nullptr);
  KsToolsCheckError(server.Get(), IID_DKSServer, hr, error);
  return hr;
}

HRESULT KsToolsGetHideVaultIfUserHasNoAccess(LPCWSTR computer, LONG* hide) {
  if (!hide) return E_POINTER;
  *hide = 0;
  ComPtr<IKSServer15> server;
  HRESULT hr = ServerFace(computer, server);
  VARIANT_BOOL value = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = server->get_HideVaultIfUserHasNoAccess(&value);
  if (SUCCEEDED(hr)) *hide = value ? 1 : 0;
  return hr;
}

HRESULT KsToolsSetHideVaultIfUserHasNoAccess(LPCWSTR computer, LONG hide) {
  ComPtr<IKSServer15> server;
  const HRESULT hr = ServerFace(computer, server);
  return FAILED(hr) ? hr : server->put_HideVaultIfUserHasNoAccess(hide ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT KsToolsGetTaskServerMachine(LPCWSTR computer, BSTR* machine, IErrorInfo** error) {
  if (!machine) return E_POINTER;
  *machine = nullptr;
  ComPtr<IKSServer5> server;
  if (SUCCEEDED(ServerFace(computer, server))) {
    const HRESULT hr = server->get_TaskServerMachine(machine);
    KsToolsCheckError(server.Get(), IID_IKSServer5, hr, error);
    if (FAILED(hr) && *machine) {
      SysFreeString(*machine);
      *machine = nullptr;
    }
  }
  return *machine ? S_OK : S_FALSE;
}

HRESULT KsToolsSetTaskServerMachine(LPCWSTR computer, LPCWSTR machine) {
  ComPtr<IKSServer5> server;
  HRESULT hr = ServerFace(computer, server);
  if (FAILED(hr)) return hr;
  if (machine) {
    ComPtr<IUnknown> probe;
    hr = KsToolsCreateObjectOnComputer(machine, kTaskServerProbe, kTaskServerProbeFace,
                                       reinterpret_cast<void**>(&probe));
    if (FAILED(hr)) return hr;
  }
  return server->put_TaskServerMachine(machine ? BStr(machine).Get() : nullptr);
}

HRESULT KsToolsGetServerTimeGMT(LPCWSTR computer, DATE* now) {
  if (!now) return E_POINTER;
  *now = 0;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (hr != S_OK) return hr;
  DATE time = 0;
  hr = server->get_ServerTimeGMT(&time);
  if (SUCCEEDED(hr)) *now = time;
  return hr;
}

bool KsToolsServerSupportsQuarrycache(LPCWSTR computer) {
  ComPtr<IKSServer9> server;
  VARIANT_BOOL available = VARIANT_FALSE;
  return ServerFace(computer, server) == S_OK && server->get_QuarrycacheAvailable(&available) == S_OK && available;
}
