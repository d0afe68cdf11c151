// cvschedsvc: the "Schedule" service. Run by the service manager, it passes over the work items of the state
// root once a second and runs those whose trigger time has come (CvScheduleRunner).
//
//   cvschedsvc -register     installs the service "Schedule" (automatic start) with this program
//   cvschedsvc -unregister   removes it
#include <Scheduler/ScheduleRunner.h>

#include <Services/ServiceProgram.h>
#include <Services/Services.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr char16_t kServiceName[] = u"Schedule";

SERVICE_STATUS_HANDLE gHandle = nullptr;
std::mutex gMutex;
std::condition_variable gWake;
bool gStop = false;

void Report(DWORD state) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0u,
                        NO_ERROR, 0, 0, 0};
  SetServiceStatus(gHandle, &status);
}

DWORD Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return NO_ERROR;
  Report(SERVICE_STOP_PENDING);
  std::lock_guard lock(gMutex);
  gStop = true;
  gWake.notify_all();
  return NO_ERROR;
}

void ServiceMain(DWORD, LPWSTR*) {
  gHandle = RegisterServiceCtrlHandlerExW(kServiceName, Handler, nullptr);
  Report(SERVICE_RUNNING);
  {
    CvScheduleRunner runner;
    std::unique_lock lock(gMutex);
    while (!gStop) {
      lock.unlock();
      runner.Tick();
      lock.lock();
      gWake.wait_for(lock, std::chrono::seconds(1), [] { return gStop; });
    }
    // The runner's end waits for the programs it started, so their results are recorded.
    lock.unlock();
  }
  Report(SERVICE_STOPPED);
}

HRESULT Install() {
  const std::u16string program = CvServiceProgramPath(u"cvschedsvc");
  // The manager splits the command line by the shell's quoting rules (no shell runs it): the path is quoted, and
  // a path holding a quote refused.
  if (program.find(u'"') != std::u16string::npos) return E_INVALIDARG;
  const std::u16string command = u"\"" + program + u"\"";
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return HRESULT_FROM_WIN32(GetLastError());
  SC_HANDLE service = CreateServiceW(manager, kServiceName, u"Task Scheduler", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  DWORD error = service ? ERROR_SUCCESS : GetLastError();
  if (!service && error == ERROR_SERVICE_EXISTS) {
    service = OpenServiceW(manager, kServiceName, SERVICE_CHANGE_CONFIG);
    error = service ? ERROR_SUCCESS : GetLastError();
    if (service && !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                         command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         u"Task Scheduler"))
      error = GetLastError();
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT Uninstall() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return HRESULT_FROM_WIN32(GetLastError());
  SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
  DWORD error = service ? ERROR_SUCCESS : GetLastError();
  if (service && !DeleteService(service)) error = GetLastError();
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return error == ERROR_SUCCESS || error == ERROR_SERVICE_DOES_NOT_EXIST ? S_OK : HRESULT_FROM_WIN32(error);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc > 1 ? CvServiceProgramSwitch(argv[1]) : std::string();
  if (option == "register") return CvServiceProgramStatus("cvschedsvc", Install());
  if (option == "unregister") return CvServiceProgramStatus("cvschedsvc", Uninstall());
  if (argc > 1) {
    std::fprintf(stderr, "usage: cvschedsvc [-register | -unregister]\n");
    return 255;
  }
  char16_t name[] = u"Schedule";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "cvschedsvc: 0x%08X\n", static_cast<unsigned>(HRESULT_FROM_WIN32(GetLastError())));
    return 2;
  }
  return 0;
}
