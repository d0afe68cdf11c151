#include "ServiceTable.h"

#include "BuiltInService.h"
#include "ServiceProcess.h"
#include "WireMessage.h"

#include <Base/Utf.h>
#include <Base/WideString.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a started process has to reach its dispatcher, and a handler to return from a control.
constexpr auto kDispatcherTimeout = std::chrono::seconds(30);
// How long a dependency may stay START_PENDING without a new checkpoint (or its wait hint, when longer).
constexpr auto kStartProgressTimeout = std::chrono::seconds(30);

std::u16string Key(const std::u16string& name) { return CvToUpper(name); }

bool SameName(const std::u16string& a, const std::u16string& b) { return Key(a) == Key(b); }

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
         state == SERVICE_PAUSE_PENDING;
}

// The controls a client may send, against what the service accepts.
bool Accepts(DWORD accepted, DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return accepted & SERVICE_ACCEPT_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return accepted & SERVICE_ACCEPT_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return true;
    case SERVICE_CONTROL_PARAMCHANGE: return accepted & SERVICE_ACCEPT_PARAMCHANGE;
    default: return control >= 128 && control <= 255;
  }
}

void Log(const std::u16string& name, const char* what, DWORD code) {
  std::fprintf(stderr, "cvsvcmgr: %s: %s (%u)\n", WideToUtf8(name).c_str(), what, code);
}

}  // namespace

ServiceTable::Entry& ServiceTable::EntryOf(const std::u16string& name) {
  auto [at, added] = entries_.try_emplace(Key(name));
  if (added) {
    // A built-in service is in the state it kept, not stopped as a process service at the manager's start.
    if (const ServiceConfig* builtIn = BuiltInService::Find(name)) {
      at->second.name = builtIn->name;
      at->second.status = BuiltInService::Status(*builtIn, BuiltInService::StoredState(builtIn->name));
    }
  }
  return at->second;
}

DWORD ServiceTable::Start(const std::u16string& name, const std::vector<std::u16string>& args) {
  Lock lock(mutex_);
  std::vector<std::u16string> chain;
  return StartLocked(lock, name, args, &chain);
}

DWORD ServiceTable::StartLocked(Lock& lock, const std::u16string& name, const std::vector<std::u16string>& args,
                                std::vector<std::u16string>* chain) {
  if (shuttingDown_) return ERROR_SHUTDOWN_IN_PROGRESS;
  ServiceConfig config;
  if (DWORD error = ServiceConfig::Read(name, &config)) return error;
  Entry& entry = EntryOf(name);
  if (entry.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (config.start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  WaitForReportedStopToEnd(lock, entry);
  if (entry.status.dwCurrentState != SERVICE_STOPPED || entry.pid > 0) return ERROR_SERVICE_ALREADY_RUNNING;
  if (BuiltInService::Find(name)) return SetBuiltInState(entry, config, SERVICE_RUNNING);
  for (const auto& caller : *chain) {
    if (SameName(caller, name)) return ERROR_CIRCULAR_DEPENDENCY;
  }
  chain->push_back(name);
  const DWORD dependencies = StartDependencies(lock, config, chain);
  chain->pop_back();
  if (dependencies != ERROR_SUCCESS) return dependencies;
  if (entry.status.dwCurrentState != SERVICE_STOPPED || entry.pid > 0) return ERROR_SERVICE_ALREADY_RUNNING;

  ServiceProcess process;
  if (DWORD error = ServiceProcess::Start(config, &process)) return error;
  entry.status = SERVICE_STATUS_PROCESS{config.type, SERVICE_START_PENDING, 0, 0, 0, 0, 0,
                                        static_cast<DWORD>(process.pid), 0};
  entry.name = config.name;
  entry.pid = process.pid;
  entry.controlFd = process.controlFd;
  entry.dispatcherReady = false;
  entry.killed = false;
  std::thread(&ServiceTable::ReadControl, this, config.name, process.pid, process.controlFd).detach();
  if (DWORD error = WaitForDispatcher(lock, entry, process.pid)) return error;
  WireMessage start({"start", WideToUtf8(config.name)});
  for (const auto& arg : args) start.Add(WideToUtf8(arg));
  start.Send(entry.controlFd);
  return ERROR_SUCCESS;
}

DWORD ServiceTable::StartDependencies(Lock& lock, const ServiceConfig& config, std::vector<std::u16string>* chain) {
  for (const std::u16string& dependency : config.dependOn) {
    Entry& entry = EntryOf(dependency);
    if (entry.status.dwCurrentState == SERVICE_STOPPED && entry.pid <= 0) {
      const DWORD error = StartLocked(lock, dependency, {}, chain);
      if (error == ERROR_CIRCULAR_DEPENDENCY) return error;
      if (error != ERROR_SUCCESS) {
        Log(dependency, "dependency did not start", error);
        return ERROR_SERVICE_DEPENDENCY_FAIL;
      }
    }
    if (WaitUntilStarted(lock, entry) != ERROR_SUCCESS) return ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  return ERROR_SUCCESS;
}

// The dispatcher's "hello", or a failure when the process ends first or takes too long (then it is killed).
DWORD ServiceTable::WaitForDispatcher(Lock& lock, Entry& entry, pid_t pid) {
  const bool ready = changed_.wait_for(lock, kDispatcherTimeout, [&] {
    return entry.pid != pid || entry.dispatcherReady;
  });
  if (ready && entry.pid == pid) return ERROR_SUCCESS;
  if (entry.pid == pid) {
    entry.killed = true;
    ServiceProcess::Kill(pid);
  }
  return ERROR_SERVICE_REQUEST_TIMEOUT;
}

// Waits while a dependency is START_PENDING and making progress: its checkpoint moves within its wait hint (at
// least kStartProgressTimeout).
DWORD ServiceTable::WaitUntilStarted(Lock& lock, Entry& entry) {
  while (entry.status.dwCurrentState == SERVICE_START_PENDING) {
    const DWORD checkpoint = entry.status.dwCheckPoint;
    const auto patience = std::max<std::chrono::milliseconds>(
        kStartProgressTimeout, std::chrono::milliseconds(entry.status.dwWaitHint));
    const bool moved = changed_.wait_for(lock, patience, [&] {
      return entry.status.dwCurrentState != SERVICE_START_PENDING || entry.status.dwCheckPoint != checkpoint;
    });
    if (!moved) return ERROR_SERVICE_REQUEST_TIMEOUT;
  }
  return entry.status.dwCurrentState == SERVICE_RUNNING ? ERROR_SUCCESS : ERROR_SERVICE_DEPENDENCY_FAIL;
}

DWORD ServiceTable::Control(const std::u16string& name, DWORD control, SERVICE_STATUS_PROCESS* status) {
  if (!ServiceConfig::Exists(name)) return ERROR_SERVICE_DOES_NOT_EXIST;
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  *status = entry.status;
  if (control == SERVICE_CONTROL_SHUTDOWN || control == SERVICE_CONTROL_PRESHUTDOWN) {
    return ERROR_INVALID_SERVICE_CONTROL;  // the manager's own, at its end
  }
  if (const ServiceConfig* builtIn = BuiltInService::Find(name)) {
    if (control == SERVICE_CONTROL_STOP) WaitForDependantsToEnd(lock, name);
    return ControlBuiltIn(entry, *builtIn, control, status);
  }
  if (entry.status.dwCurrentState == SERVICE_STOPPED || entry.pid <= 0) return ERROR_SERVICE_NOT_ACTIVE;
  if (control == SERVICE_CONTROL_STOP) {
    WaitForDependantsToEnd(lock, name);
    *status = entry.status;
    if (entry.status.dwCurrentState == SERVICE_STOPPED || entry.pid <= 0) return ERROR_SERVICE_NOT_ACTIVE;
    if (HasRunningDependants(name)) return ERROR_DEPENDENT_SERVICES_RUNNING;
  }
  if (control != SERVICE_CONTROL_INTERROGATE && IsPending(entry.status.dwCurrentState)) {
    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  }
  if (!Accepts(entry.status.dwControlsAccepted, control)) return ERROR_INVALID_SERVICE_CONTROL;
  const pid_t pid = entry.pid;
  const unsigned handled = entry.handled;
  WireMessage({"control", WideToUtf8(name)}).Add(control).Send(entry.controlFd);
  if (control == SERVICE_CONTROL_STOP) {
    const auto timeout = std::chrono::milliseconds(ServiceConfig::KillTimeoutMs());
    std::thread(&ServiceTable::WatchStop, this, name, pid, timeout).detach();
  }
  const bool answered = changed_.wait_for(lock, kDispatcherTimeout, [&] {
    return entry.pid != pid || entry.handled != handled;
  });
  *status = entry.status;
  return answered ? ERROR_SUCCESS : ERROR_SERVICE_REQUEST_TIMEOUT;
}

// Without a process there is no handler: STOP and INTERROGATE are answered here, at once.
DWORD ServiceTable::ControlBuiltIn(Entry& entry, const ServiceConfig& config, DWORD control,
                                   SERVICE_STATUS_PROCESS* status) {
  if (entry.status.dwCurrentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
  if (control == SERVICE_CONTROL_INTERROGATE) return ERROR_SUCCESS;
  if (control != SERVICE_CONTROL_STOP) return ERROR_INVALID_SERVICE_CONTROL;
  if (HasRunningDependants(config.name)) return ERROR_DEPENDENT_SERVICES_RUNNING;
  const DWORD error = SetBuiltInState(entry, config, SERVICE_STOPPED);
  *status = entry.status;
  return error;
}

// The state is kept first: a state the next manager would not find is not taken.
DWORD ServiceTable::SetBuiltInState(Entry& entry, const ServiceConfig& config, DWORD state) {
  if (DWORD error = BuiltInService::Store(config.name, state)) return error;
  entry.status = BuiltInService::Status(config, state);
  changed_.notify_all();
  return ERROR_SUCCESS;
}

DWORD ServiceTable::Query(const std::u16string& name, SERVICE_STATUS_PROCESS* status) {
  ServiceConfig config;
  if (DWORD error = ServiceConfig::Read(name, &config)) return error;
  Lock lock(mutex_);
  *status = EntryOf(name).status;
  status->dwServiceType = config.type;
  return ERROR_SUCCESS;
}

DWORD ServiceTable::Activate(const std::u16string& name, SERVICE_STATUS_PROCESS* status) {
  ServiceConfig config;
  if (DWORD error = ServiceConfig::Read(name, &config)) return error;
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  // Each round either starts a process or waits one out that ended; a service whose fresh processes keep
  // ending before they are named is reported as not starting rather than chased.
  for (int round = 0; round < 3; ++round) {
    if (!WaitOutEndedProcess(lock, entry)) return ERROR_SERVICE_REQUEST_TIMEOUT;
    std::vector<std::u16string> chain;
    const DWORD error = StartLocked(lock, name, {}, &chain);
    if (error != ERROR_SUCCESS && error != ERROR_SERVICE_ALREADY_RUNNING) return error;
    // The start's own waits released the lock: the process is checked again now that it is held.
    if (entry.pid > 0 && ServiceProcess::HasEnded(entry.pid)) continue;
    *status = entry.status;
    status->dwServiceType = config.type;
    return ERROR_SUCCESS;
  }
  return ERROR_SERVICE_REQUEST_TIMEOUT;
}

DWORD ServiceTable::Create(const ServiceConfig& config) {
  Lock lock(mutex_);
  if (ServiceConfig::Exists(config.name)) return ERROR_SERVICE_EXISTS;
  if (EntryOf(config.name).markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  return config.Write();
}

DWORD ServiceTable::Change(const ServiceConfig& config) {
  Lock lock(mutex_);
  if (EntryOf(config.name).markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  return config.Write();
}

DWORD ServiceTable::Delete(const std::u16string& name) {
  if (!ServiceConfig::Exists(name)) return ERROR_SERVICE_DOES_NOT_EXIST;
  if (BuiltInService::Find(name)) return ERROR_ACCESS_DENIED;  // the platform's own
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  if (entry.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (entry.pid > 0) {
    entry.markedForDelete = true;  // removed by the reader once the process is gone
    return ERROR_SUCCESS;
  }
  entry = Entry{};
  return ServiceConfig::Remove(name);
}

std::vector<std::u16string> ServiceTable::DependantsOf(const std::u16string& name) {
  std::vector<ServiceConfig> all;
  for (const auto& service : ServiceConfig::List()) {
    ServiceConfig config;
    if (ServiceConfig::Read(service, &config) == ERROR_SUCCESS) all.push_back(std::move(config));
  }
  std::vector<std::u16string> ordered;
  std::set<std::u16string> seen{Key(name)};
  // Depth first along "depends on me": a service is listed after every service that depends on it.
  auto visit = [&](auto&& self, const std::u16string& of) -> void {
    for (const ServiceConfig& config : all) {
      const bool dependsOnIt = std::any_of(config.dependOn.begin(), config.dependOn.end(),
                                           [&](const std::u16string& d) { return SameName(d, of); });
      if (!dependsOnIt || !seen.insert(Key(config.name)).second) continue;
      self(self, config.name);
      ordered.push_back(config.name);
    }
  };
  visit(visit, name);
  return ordered;
}

bool ServiceTable::HasRunningDependants(const std::u16string& name) {
  for (const auto& dependant : DependantsOf(name)) {
    const Entry& entry = EntryOf(dependant);
    if (entry.status.dwCurrentState != SERVICE_STOPPED || entry.pid > 0) return true;
  }
  return false;
}

DWORD ServiceTable::Dependents(const std::u16string& name, DWORD stateFilter, std::vector<Listed>* dependents) {
  if (!ServiceConfig::Exists(name)) return ERROR_SERVICE_DOES_NOT_EXIST;
  if (stateFilter == 0 || (stateFilter & ~SERVICE_STATE_ALL) != 0) return ERROR_INVALID_PARAMETER;
  const std::vector<std::u16string> names = DependantsOf(name);
  Lock lock(mutex_);
  for (const auto& dependant : names) {
    Listed listed;
    if (ServiceConfig::Read(dependant, &listed.config) != ERROR_SUCCESS) continue;
    listed.status = EntryOf(dependant).status;
    const bool active = listed.status.dwCurrentState != SERVICE_STOPPED;
    if (((stateFilter & SERVICE_ACTIVE) && active) || ((stateFilter & SERVICE_INACTIVE) && !active)) {
      dependents->push_back(std::move(listed));
    }
  }
  return ERROR_SUCCESS;
}

std::vector<std::u16string> ServiceTable::AutomaticServices() {
  std::vector<std::u16string> automatic;
  for (const auto& name : ServiceConfig::List()) {
    if (IsAutomatic(name)) automatic.push_back(name);
  }
  return automatic;
}

bool ServiceTable::IsAutomatic(const std::u16string& name) {
  ServiceConfig config;
  if (ServiceConfig::Read(name, &config) != ERROR_SUCCESS || config.start != SERVICE_AUTO_START) return false;
  return !BuiltInService::Find(name);  // in the state it kept: one an administrator stopped stays stopped
}

std::vector<std::u16string> ServiceTable::StartAutomatic(const std::vector<std::u16string>& automatic) {
  std::vector<std::u16string> started, failed;
  for (const auto& name : automatic) {
    if (!IsAutomatic(name)) continue;  // deleted or changed by a client since the manager started
    const DWORD error = Start(name, {});
    if (error == ERROR_SUCCESS || error == ERROR_SERVICE_ALREADY_RUNNING) {
      started.push_back(name);
    } else {
      Log(name, "did not start", error);
      failed.push_back(name);
    }
  }
  // All are started before any is waited for: their starts overlap.
  for (const auto& name : started) {
    if (!WaitWhileStarting(name)) failed.push_back(name);
  }
  return failed;
}

// Whether the service runs once it is no longer starting; one that ended instead is logged with its exit code.
bool ServiceTable::WaitWhileStarting(const std::u16string& name) {
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  changed_.wait(lock, [&] { return shuttingDown_ || entry.status.dwCurrentState != SERVICE_START_PENDING; });
  if (entry.status.dwCurrentState == SERVICE_RUNNING) return true;
  if (entry.status.dwCurrentState == SERVICE_STOPPED) {
    std::fprintf(stderr, "cvsvcmgr: %s: ended while it started (exit code 0x%08X)\n", WideToUtf8(name).c_str(),
                 static_cast<unsigned>(entry.status.dwWin32ExitCode));
  }
  return false;
}

void ServiceTable::StopAll() {
  Lock lock(mutex_);
  shuttingDown_ = true;
  changed_.notify_all();  // a wait for automatic services to start ends
  for (;;) {
    std::vector<std::u16string> running;
    for (const auto& [key, entry] : entries_) {
      if (entry.pid > 0) running.push_back(entry.name);
    }
    if (running.empty()) return;
    std::vector<std::u16string> leaves;
    for (const auto& name : running) {
      if (!HasRunningDependants(name)) leaves.push_back(name);
    }
    if (leaves.empty()) leaves = running;  // a dependency loop: stop them all at once
    for (const auto& name : leaves) SendStop(EntryOf(name), name);
    changed_.wait(lock, [&] {
      return std::all_of(leaves.begin(), leaves.end(), [&](const auto& name) { return EntryOf(name).pid <= 0; });
    });
  }
}

// At shutdown every service gets STOP, accepted or not; the watch bounds how long it may take.
void ServiceTable::SendStop(Entry& entry, const std::u16string& name) {
  WireMessage({"control", WideToUtf8(name)}).Add(SERVICE_CONTROL_STOP).Send(entry.controlFd);
  const auto timeout = std::chrono::milliseconds(ServiceConfig::KillTimeoutMs());
  std::thread(&ServiceTable::WatchStop, this, name, entry.pid, timeout).detach();
}

// A service that reported SERVICE_STOPPED is ending: its process is only waited for. A start asked for in that
// moment waits for the end (as long as a stop may take) instead of answering that the service still runs.
void ServiceTable::WaitForReportedStopToEnd(Lock& lock, Entry& entry) {
  if (entry.status.dwCurrentState != SERVICE_STOPPED || entry.pid <= 0) return;
  const auto timeout = std::chrono::milliseconds(ServiceConfig::KillTimeoutMs());
  changed_.wait_for(lock, timeout, [&] { return entry.pid <= 0 || entry.status.dwCurrentState != SERVICE_STOPPED; });
}

void ServiceTable::WaitForDependantsToEnd(Lock& lock, const std::u16string& name) {
  for (const auto& dependant : DependantsOf(name)) WaitForReportedStopToEnd(lock, EntryOf(dependant));
}

// A process that ended is reaped by its reader once its control connection closes; until then the entry still
// names it. What is left of its session (which may hold the connection open) is ended, and its reaping waited
// for. False when it is still not reaped within the kill timeout.
bool ServiceTable::WaitOutEndedProcess(Lock& lock, Entry& entry) {
  const pid_t pid = entry.pid;
  if (pid <= 0 || !ServiceProcess::HasEnded(pid)) return true;
  ServiceProcess::Kill(pid);
  const auto timeout = std::chrono::milliseconds(ServiceConfig::KillTimeoutMs());
  return changed_.wait_for(lock, timeout, [&] { return entry.pid != pid; });
}

void ServiceTable::WatchStop(std::u16string name, pid_t pid, std::chrono::milliseconds timeout) {
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  if (changed_.wait_for(lock, timeout, [&] { return entry.pid != pid; })) return;
  Log(name, "did not stop in time; killed", 0);
  entry.killed = true;
  ServiceProcess::Kill(pid);
}

void ServiceTable::ReadControl(std::u16string name, pid_t pid, int fd) {
  WireMessage message;
  while (message.Receive(fd)) {
    Lock lock(mutex_);
    Entry& entry = EntryOf(name);
    if (entry.pid != pid) break;
    if (message.Text(0) == "hello") entry.dispatcherReady = true;
    if (message.Text(0) == "status") OnStatus(entry, message);
    if (message.Text(0) == "handled") ++entry.handled;
    changed_.notify_all();
  }
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  Lock lock(mutex_);
  Entry& entry = EntryOf(name);
  close(fd);
  if (entry.pid != pid) return;
  OnProcessEnd(entry, waitStatus);
  if (entry.markedForDelete) {
    entry = Entry{};  // kept in the table: waiters may hold it
    ServiceConfig::Remove(name);
  }
  changed_.notify_all();
}

void ServiceTable::OnStatus(Entry& entry, const WireMessage& message) {
  SERVICE_STATUS_PROCESS& status = entry.status;
  status.dwCurrentState = message.Number(3);
  status.dwControlsAccepted = message.Number(4);
  status.dwWin32ExitCode = message.Number(5);
  status.dwServiceSpecificExitCode = message.Number(6);
  status.dwCheckPoint = message.Number(7);
  status.dwWaitHint = message.Number(8);
  status.dwProcessId = status.dwCurrentState == SERVICE_STOPPED ? 0 : static_cast<DWORD>(entry.pid);
}

void ServiceTable::OnProcessEnd(Entry& entry, int waitStatus) {
  const bool reportedStop = entry.status.dwCurrentState == SERVICE_STOPPED;
  if (!reportedStop || entry.killed) {
    entry.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
    entry.status.dwServiceSpecificExitCode =
        WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  }
  entry.status.dwCurrentState = SERVICE_STOPPED;
  entry.status.dwControlsAccepted = 0;
  entry.status.dwCheckPoint = 0;
  entry.status.dwWaitHint = 0;
  entry.status.dwProcessId = 0;
  entry.pid = -1;
  entry.controlFd = -1;
  entry.dispatcherReady = false;
}
