// The service manager of a server computer: names, states, dependants, start and stop.
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Com/OleAuto.h>

#include <Engine/EngineServer.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A handler may answer a control before the service reports its new state: until the state leaves the one it had
// before the request, the request is not taken up yet and is waited for (as long as a pending state may be), the
// progress object told on every poll. False when it never changed or the progress object asked to stop.
bool WaitForRequestTakenUp(SC_HANDLE service, DWORD before, IKSProgress* progress) {
  constexpr int kMostPolls = 40;
  constexpr auto kPause = std::chrono::milliseconds(250);
  for (int polls = 0; polls < kMostPolls; ++polls) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState != before) return true;
    if (progress && progress->SetPosition(0) != 0) return false;
    std::this_thread::sleep_for(kPause);
  }
  return false;
}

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
  if (requested && WaitForRequestTakenUp(opened.Get(), start ? SERVICE_STOPPED : SERVICE_RUNNING, progress))
    KsToolsWaitForServiceState(opened.Get(), progress);
  return hr;
}
