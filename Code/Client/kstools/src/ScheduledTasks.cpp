#include <KsTools/KsToolsScheduler.h>

#include <KsTools/KsToolsConnection.h>

#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <SchedulerCom/TaskScheduler.h>
#include <Services/Services.h>

namespace {

HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// A service manager or service handle, closed at the end of the scope.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE Get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

}  // namespace

HRESULT KsGetTaskScheduler(LPCWSTR computer, ITaskScheduler** scheduler) {
  if (!scheduler) return E_POINTER;
  *scheduler = nullptr;
  ComPtr<ITaskScheduler> made;
  HRESULT hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  if (!KsIsSameComputer(computer, u"")) {
    hr = made->SetTargetComputer(computer);
    if (FAILED(hr)) return hr;
  }
  *scheduler = made.Detach();
  return S_OK;
}

HRESULT KsNewScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task) {
  if (!task) return E_POINTER;
  *task = nullptr;
  ComPtr<ITaskScheduler> scheduler;
  const HRESULT hr = KsGetTaskScheduler(computer, &scheduler);
  if (FAILED(hr)) return hr;
  return scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task));
}

HRESULT KsOpenScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task) {
  if (!task) return E_POINTER;
  *task = nullptr;
  ComPtr<ITaskScheduler> scheduler;
  const HRESULT hr = KsGetTaskScheduler(computer, &scheduler);
  if (FAILED(hr)) return hr;
  return scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task));
}

HRESULT KsDeleteScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task) {
  if (task && *task) {
    (*task)->Release();
    *task = nullptr;
  }
  ComPtr<ITaskScheduler> scheduler;
  const HRESULT hr = KsGetTaskScheduler(computer, &scheduler);
  if (FAILED(hr)) return hr;
  return scheduler->Delete(name);
}

HRESULT KsStartTaskSchedulerService() {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.Get()) return LastError();
  const ServiceHandle service(OpenServiceW(manager.Get(), u"Schedule", SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service.Get()) return LastError();
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.Get(), &status)) return LastError();
  if (status.dwCurrentState == SERVICE_RUNNING) return S_OK;
  // A start that someone else (the manager's automatic starts, another tool) made meanwhile is still starting:
  // the service runs as asked.
  if (StartServiceW(service.Get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) return S_OK;
  return LastError();
}
