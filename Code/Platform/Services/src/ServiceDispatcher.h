// The service side of a service program: the dispatcher that StartServiceCtrlDispatcherW runs on the calling
// thread, the services of its table, their handlers and last statuses.
//
// States of one service: listed (in the table) -> started (main running on a thread of its own, after the
// manager's "start", or at once under systemd) -> stopped (it reported SERVICE_STOPPED). The dispatcher returns
// when every started service is stopped. Handlers run on the dispatcher's thread, never two at a time, and
// without the lock held, so a handler may report status. When the manager goes away the running services get
// SERVICE_CONTROL_STOP, so a service is never left running where nothing can control it.
#pragma once

#include <Services/Services.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class WireMessage;

class ServiceDispatcher {
 public:
  static ServiceDispatcher& Instance();

  BOOL Run(const SERVICE_TABLE_ENTRYW* table);
  SERVICE_STATUS_HANDLE Register(LPCWSTR name, LPHANDLER_FUNCTION_EX handlerEx, LPHANDLER_FUNCTION handler,
                                 LPVOID context);
  BOOL SetStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);

 private:
  struct Service {
    std::u16string name;
    LPSERVICE_MAIN_FUNCTIONW main = nullptr;
    LPHANDLER_FUNCTION_EX handlerEx = nullptr;
    LPHANDLER_FUNCTION handler = nullptr;
    LPVOID context = nullptr;
    SERVICE_STATUS last{};
    bool started = false;
    bool stopped = false;
    std::vector<std::u16string> args;  // argv points into these
    std::vector<LPWSTR> argv;
  };

  DWORD Connect();
  void Load(const SERVICE_TABLE_ENTRYW* table);
  void Serve();
  void OnManagerMessage(const WireMessage& message);
  // args[0] is the service's name.
  void StartService(Service* service, std::vector<std::u16string> args);
  void Control(Service* service, DWORD control);
  void StopAllRunning();
  bool AllStopped();
  Service* Find(const std::u16string& name);
  void Wake();
  void Report(Service* service, const SERVICE_STATUS& status);

  std::mutex mutex_;  // guards services_' statuses and flags, and writes to controlFd_
  std::deque<Service> services_;  // stable addresses: a status handle is a Service*
  int controlFd_ = -1;            // -1 under systemd
  int wakeFds_[2] = {-1, -1};
  bool running_ = false;
  bool managerGone_ = false;
};
