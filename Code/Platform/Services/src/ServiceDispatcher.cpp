#include "ServiceDispatcher.h"

#include "SdNotify.h"
#include "ServiceProtocol.h"
#include "WireMessage.h"

#include <Base/Utf.h>
#include <Base/WideString.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kWakeStatus = 's';
constexpr char kWakeTerminate = 't';
int gTerminateFd = -1;  // the wake pipe's writing end, for the SIGTERM handler

void OnTerminateSignal(int) {
  const int saved = errno;
  (void)!write(gTerminateFd, &kWakeTerminate, 1);
  errno = saved;
}

bool SameName(const std::u16string& a, const std::u16string& b) { return CvToUpper(a) == CvToUpper(b); }

// The descriptor the manager named in the environment, made close-on-exec (the service's own children are no
// services) and taken out of the environment; -1 when there is none.
int TakeControlDescriptor() {
  const char* text = std::getenv(kControlVariable);
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  unsetenv(kControlVariable);
  if (*end != '\0' || fd < 0 || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
  return static_cast<int>(fd);
}

}  // namespace

ServiceDispatcher& ServiceDispatcher::Instance() {
  static ServiceDispatcher* instance = new ServiceDispatcher;  // lives as long as the process
  return *instance;
}

BOOL ServiceDispatcher::Run(const SERVICE_TABLE_ENTRYW* table) {
  if (!table || !table->lpServiceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    running_ = true;
  }
  const DWORD error = Connect();
  if (error != ERROR_SUCCESS) {
    std::lock_guard lock(mutex_);
    running_ = false;
    SetLastError(error);
    return FALSE;
  }
  Load(table);
  if (controlFd_ < 0) {
    StartService(&services_.front(), {services_.front().name});  // systemd runs the program for its first service
  } else {
    std::lock_guard lock(mutex_);
    WireMessage({"hello"}).Send(controlFd_);
  }
  Serve();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD ServiceDispatcher::Connect() {
  controlFd_ = TakeControlDescriptor();
  if (controlFd_ < 0 && !SdNotifyAvailable()) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (controlFd_ < 0) {
    gTerminateFd = wakeFds_[1];
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigaction(SIGTERM, &action, nullptr);
  }
  return ERROR_SUCCESS;
}

void ServiceDispatcher::Load(const SERVICE_TABLE_ENTRYW* table) {
  std::lock_guard lock(mutex_);
  for (const SERVICE_TABLE_ENTRYW* entry = table; entry->lpServiceName; ++entry) {
    Service& service = services_.emplace_back();
    service.name = entry->lpServiceName;
    service.main = entry->lpServiceProc;
  }
}

void ServiceDispatcher::Serve() {
  while (!AllStopped()) {
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {managerGone_ ? -1 : controlFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char reason = 0;
      if (read(wakeFds_[0], &reason, 1) == 1 && reason == kWakeTerminate) StopAllRunning();
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      WireMessage message;
      if (message.Receive(controlFd_)) {
        OnManagerMessage(message);
      } else {
        {
          std::lock_guard lock(mutex_);
          managerGone_ = true;
        }
        StopAllRunning();
      }
    }
  }
}

void ServiceDispatcher::OnManagerMessage(const WireMessage& message) {
  Service* service = Find(Utf8ToWide(message.Text(1)));
  if (!service) return;
  if (message.Text(0) == "start") {
    std::vector<std::u16string> args;  // argv[0] is the name the manager knows the service by
    for (size_t i = 1; i < message.Size(); ++i) args.push_back(Utf8ToWide(message.Text(i)));
    StartService(service, std::move(args));
  } else if (message.Text(0) == "control") {
    Control(service, message.Number(2));
    std::lock_guard lock(mutex_);
    WireMessage({"handled", message.Text(1)}).Send(controlFd_);
  }
}

void ServiceDispatcher::StartService(Service* service, std::vector<std::u16string> args) {
  std::lock_guard lock(mutex_);
  if (service->started && !service->stopped) return;
  service->started = true;
  service->stopped = false;
  service->args = std::move(args);
  service->argv.clear();
  for (auto& arg : service->args) service->argv.push_back(arg.data());
  service->argv.push_back(nullptr);
  std::thread([service] { service->main(static_cast<DWORD>(service->args.size()), service->argv.data()); })
      .detach();
}

void ServiceDispatcher::Control(Service* service, DWORD control) {
  LPHANDLER_FUNCTION_EX handlerEx;
  LPHANDLER_FUNCTION handler;
  LPVOID context;
  {
    std::lock_guard lock(mutex_);
    handlerEx = service->handlerEx;
    handler = service->handler;
    context = service->context;
    if (control == SERVICE_CONTROL_INTERROGATE && service->started) Report(service, service->last);
  }
  if (handlerEx) {
    handlerEx(control, 0, nullptr, context);
  } else if (handler) {
    handler(control);
  }
}

void ServiceDispatcher::StopAllRunning() {
  std::vector<Service*> running;
  {
    std::lock_guard lock(mutex_);
    for (Service& service : services_) {
      if (service.started && !service.stopped) running.push_back(&service);
    }
  }
  for (Service* service : running) Control(service, SERVICE_CONTROL_STOP);
}

bool ServiceDispatcher::AllStopped() {
  std::lock_guard lock(mutex_);
  bool any = false;
  for (const Service& service : services_) {
    if (service.started && !service.stopped) return false;
    any = any || service.started;
  }
  return any;
}

ServiceDispatcher::Service* ServiceDispatcher::Find(const std::u16string& name) {
  for (Service& service : services_) {
    if (SameName(service.name, name)) return &service;
  }
  // A program with one service answers to whatever name it was registered under.
  return services_.size() == 1 ? &services_.front() : nullptr;
}

void ServiceDispatcher::Wake() { (void)!write(wakeFds_[1], &kWakeStatus, 1); }

SERVICE_STATUS_HANDLE ServiceDispatcher::Register(LPCWSTR name, LPHANDLER_FUNCTION_EX handlerEx,
                                                  LPHANDLER_FUNCTION handler, LPVOID context) {
  std::lock_guard lock(mutex_);
  Service* service = (name && running_) ? Find(name) : nullptr;
  if (!service) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  service->handlerEx = handlerEx;
  service->handler = handler;
  service->context = context;
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<SERVICE_STATUS_HANDLE>(service);
}

BOOL ServiceDispatcher::SetStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status) {
  std::lock_guard lock(mutex_);
  Service* service = nullptr;
  for (Service& candidate : services_) {
    if (reinterpret_cast<SERVICE_STATUS_HANDLE>(&candidate) == handle) service = &candidate;
  }
  if (!service) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!status || status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  service->last = *status;
  Report(service, *status);
  if (status->dwCurrentState == SERVICE_STOPPED) {
    service->stopped = true;
    Wake();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Called with the lock held.
void ServiceDispatcher::Report(Service* service, const SERVICE_STATUS& status) {
  if (controlFd_ < 0) {
    if (status.dwCurrentState == SERVICE_RUNNING) SdNotify("READY=1");
    if (status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED) {
      SdNotify("STOPPING=1");
    }
    return;
  }
  if (managerGone_) return;
  WireMessage message({"status", WideToUtf8(service->name)});
  message.Add(status.dwServiceType).Add(status.dwCurrentState).Add(status.dwControlsAccepted);
  message.Add(status.dwWin32ExitCode).Add(status.dwServiceSpecificExitCode).Add(status.dwCheckPoint);
  message.Add(status.dwWaitHint);
  message.Send(controlFd_);
}
