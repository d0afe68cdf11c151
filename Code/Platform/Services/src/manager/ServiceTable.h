// The service manager's running state: per service its last status, its process and control connection.
//
// States of a service here: STOPPED (no process) -> START_PENDING (process started; the dispatcher took the start
// or is about to) -> whatever the service reports (RUNNING, PAUSED, the pending states) -> STOPPED, either
// reported by the service or set here when its process ended first (then ERROR_PROCESS_ABORTED with the exit
// status, or 128 + the signal, as the service-specific code). Invariants:
//   1. An entry has a pid exactly while its process has not been reaped; only the reader thread of that pid
//      reaps it and clears the pid, so a late reader of an older process never touches a newer one.
//   2. After STOP (from a client or at shutdown) the process is gone within WaitToKillServiceTimeout: a watch
//      kills its session when it is still the same process then.
//   3. A service's dependencies are RUNNING before its process starts; STOP is refused while a dependant runs.
//   4. Activation's answer is taken in the same hold of the lock as its start, and never names a process that
//      has ended: one found ended (its main thread gone) but not reaped is waited out first.
// A built-in service (BuiltInService.h) has no process: its entry is RUNNING or STOPPED, as it kept it; start and
// STOP set and keep that state at once, and StopAll leaves it as it is.
// One lock guards every entry; waits (for a dispatcher, a handler, a dependency) release it through one
// condition variable that every change signals.
#pragma once

#include "ServiceConfig.h"

#include <Services/Services.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

class ServiceTable {
 public:
  struct Listed {
    ServiceConfig config;
    SERVICE_STATUS_PROCESS status;
  };

  DWORD Start(const std::u16string& name, const std::vector<std::u16string>& args);
  DWORD Control(const std::u16string& name, DWORD control, SERVICE_STATUS_PROCESS* status);
  DWORD Query(const std::u16string& name, SERVICE_STATUS_PROCESS* status);
  // Starts the service unless it runs, and its status then, in one hold of the lock: the status names the
  // process just started or the one found running, never one that has already ended. A process found ended but
  // not yet reaped is waited out and the service started anew.
  DWORD Activate(const std::u16string& name, SERVICE_STATUS_PROCESS* status);
  DWORD Create(const ServiceConfig& config);
  DWORD Change(const ServiceConfig& config);
  DWORD Delete(const std::u16string& name);
  // Dependants of name, directly or not, dependants first; stateFilter as EnumDependentServicesW's.
  DWORD Dependents(const std::u16string& name, DWORD stateFilter, std::vector<Listed>* dependents);

  // Of automatic, those whose "Start" is still SERVICE_AUTO_START, each after its dependencies (built-in services excepted:
  // they are in the state they kept). Failures are logged and
  // skipped: one broken service does not keep the others from starting. Returns once each started one has left
  // SERVICE_START_PENDING (however long its start takes: a hung start is the caller's to end, with StopAll); the
  // names of those that are not running then, as their keys spell them.
  std::vector<std::u16string> StartAutomatic(const std::vector<std::u16string>& automatic);
  // The services that are automatic when the manager starts: read before it serves, so a service a client
  // creates afterwards is not taken for one the boot must start.
  std::vector<std::u16string> AutomaticServices();
  // Stops every running service, dependants first, each within the kill timeout; later starts fail with
  // ERROR_SHUTDOWN_IN_PROGRESS.
  void StopAll();

 private:
  static bool IsAutomatic(const std::u16string& name);

  struct Entry {
    std::u16string name;  // as the service's key spells it, once started
    SERVICE_STATUS_PROCESS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0, 0, 0};
    pid_t pid = -1;
    int controlFd = -1;
    bool dispatcherReady = false;
    bool killed = false;
    bool markedForDelete = false;
    unsigned handled = 0;  // controls whose handler returned
  };
  using Lock = std::unique_lock<std::mutex>;

  Entry& EntryOf(const std::u16string& name);
  DWORD StartLocked(Lock& lock, const std::u16string& name, const std::vector<std::u16string>& args,
                    std::vector<std::u16string>* chain);
  DWORD StartDependencies(Lock& lock, const ServiceConfig& config, std::vector<std::u16string>* chain);
  DWORD WaitForDispatcher(Lock& lock, Entry& entry, pid_t pid);
  DWORD WaitUntilStarted(Lock& lock, Entry& entry);
  bool WaitWhileStarting(const std::u16string& name);
  DWORD ControlBuiltIn(Entry& entry, const ServiceConfig& config, DWORD control, SERVICE_STATUS_PROCESS* status);
  DWORD SetBuiltInState(Entry& entry, const ServiceConfig& config, DWORD state);
  void SendStop(Entry& entry, const std::u16string& name);
  bool HasRunningDependants(const std::u16string& name);
  std::vector<std::u16string> DependantsOf(const std::u16string& name);
  void ReadControl(std::u16string name, pid_t pid, int fd);
  void OnStatus(Entry& entry, const class WireMessage& message);
  void OnProcessEnd(Entry& entry, int waitStatus);
  // Kills pid's session when it has not ended within timeout. The timeout is read by the caller: a watch starts
  // late under load, possibly while the ending manager tears down the registry.
  void WatchStop(std::u16string name, pid_t pid, std::chrono::milliseconds timeout);
  void WaitForReportedStopToEnd(Lock& lock, Entry& entry);
  // The same for every dependant of name, before name is stopped: one that reported its stop does not keep it
  // running.
  void WaitForDependantsToEnd(Lock& lock, const std::u16string& name);
  bool WaitOutEndedProcess(Lock& lock, Entry& entry);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::u16string, Entry> entries_;  // by upper-cased name; entries are never erased (waiters hold them)
  bool shuttingDown_ = false;                // StopAll began: no more starts
};
