// The service manager of a server computer: names, states, dependants, start and stop.
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Com/OleAuto.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kDisplayNameChars = 1024;
constexpr DWORD kFirstDependentsBytes = 1024;

HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// An open service manager or service handle, closed at the end of the scope.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE Get() const { return handle_; }
  SC_HANDLE* Out() { return &handle_; }

 private:
  SC_HANDLE handle_;
};

// The service of computer opened with access.
HRESULT OpenService(LPCWSTR computer, LPCWSTR service, DWORD access, ServiceHandle& manager, ServiceHandle& opened) {
  HRESULT hr = KsToolsOpenServiceManager(computer, manager.Out(), SC_MANAGER_CONNECT);
  if (FAILED(hr)) return hr;
  *opened.Out() = OpenServiceW(manager.Get(), service, access);
  return opened.Get() ? S_OK : LastError();
}

}  // namespace

HRESULT KsToolsOpenServiceManager(LPCWSTR computer, SC_HANDLE* manager, DWORD access) {
  if (!manager) return E_POINTER;
  *manager = OpenSCManagerW(computer && *computer ? computer : nullptr, nullptr, access);
  return *manager ? S_OK : LastError();
}

HRESULT KsToolsGetServiceDisplayName(LPCWSTR computer, LPCWSTR service, BSTR* displayName) {
  if (!displayName) return E_POINTER;
  *displayName = nullptr;
  ServiceHandle manager;
  HRESULT hr = KsToolsOpenServiceManager(computer, manager.Out(), SC_MANAGER_CONNECT);
  if (FAILED(hr)) return hr;
  WCHAR text[kDisplayNameChars] = {};
  DWORD chars = kDisplayNameChars;
  if (!GetServiceDisplayNameW(manager.Get(), service, text, &chars)) return LastError();
  *displayName = SysAllocString(text);
  return *displayName ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsToolsGetServiceState(LPCWSTR computer, LPCWSTR service, DWORD* state) {
  ServiceHandle manager, opened;
  HRESULT hr = OpenService(computer, service, SERVICE_QUERY_STATUS | SERVICE_USER_DEFINED_CONTROL, manager, opened);
  if (FAILED(hr) || !state) return hr;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(opened.Get(), &status)) return LastError();
  *state = status.dwCurrentState;
  return S_OK;
}

HRESULT KsToolsGetDependentServices(LPCWSTR computer, LPCWSTR service, BOOL active, BSTR* names) {
  if (!names) return E_POINTER;
  *names = nullptr;
  ServiceHandle manager, opened;
  HRESULT hr = OpenService(computer, service, SERVICE_ENUMERATE_DEPENDENTS, manager, opened);
  if (FAILED(hr)) return hr;
  const DWORD which = active ? SERVICE_ACTIVE : SERVICE_INACTIVE;
  std::vector<BYTE> buffer(kFirstDependentsBytes);
  DWORD needed = 0, count = 0;
  auto entries = [&] { return reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()); };
  BOOL listed = EnumDependentServicesW(opened.Get(), which, entries(), static_cast<DWORD>(buffer.size()), &needed,
                                       &count);
  if (!listed && GetLastError() == ERROR_MORE_DATA) {
    buffer.assign(needed, 0);
    listed = EnumDependentServicesW(opened.Get(), which, entries(), needed, &needed, &count);
  }
  if (!listed) return LastError();
  if (count == 0) return S_FALSE;
  std::u16string list;
  for (DWORD i = 0; i < count; ++i) {
    list += entries()[i].lpServiceName;
    list += u'\0';
  }
  list += u'\0';
  *names = SysAllocStringLen(list.data(), static_cast<UINT>(list.size()));
  return *names ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsToolsStartStopService(LPCWSTR computer, LPCWSTR service, BOOL start, IKSProgress* progress) {
  ServiceHandle manager, opened;
  const DWORD access = (start ? SERVICE_START : SERVICE_STOP) | SERVICE_QUERY_STATUS;
  HRESULT hr = OpenService(computer, service, access, manager, opened);
  if (FAILED(hr)) return hr;
  SERVICE_STATUS status{};
  const BOOL requested = start ? StartServiceW(opened.Get(), 0, nullptr)
                               : ControlService(opened.Get(), SERVICE_CONTROL_STOP, &status);
  hr = requested ? S_OK : LastError();
  if (requested) KsToolsWaitForServiceState(opened.Get(), progress);
  return hr;
}
