// The service manager's calls: the client side (open, create, change, delete, start, control and query services)
// and the service side (a service program's dispatcher, its control handler and its status reports).
//
// The service manager is a daemon of its own (build/bin/cvsvcmgr) that serves these calls on the state root's
// run/svcctl socket. A service's configuration is its registry key,
// HKLM\SYSTEM\CurrentControlSet\Services\<name>:
//   "Type"            REG_DWORD     SERVICE_WIN32_OWN_PROCESS (0x10)
//   "Start"           REG_DWORD     SERVICE_AUTO_START (2), SERVICE_DEMAND_START (3), SERVICE_DISABLED (4)
//   "ErrorControl"    REG_DWORD     kept, not acted on
//   "ImagePath"       REG_SZ        the command line: program and arguments, quoted as for a POSIX shell (single or
//                                   double quotes, backslashes); no shell runs it, and one holding anything else a
//                                   shell acts on (; & | < > $ ` ( ) patterns, ~ or # opening a word) is refused
//                                   at start with ERROR_BAD_EXE_FORMAT and an event-log record
//   "DisplayName"     REG_SZ
//   "Description"     REG_SZ
//   "DependOnService" REG_MULTI_SZ  services that must run first
//   "ObjectName"      REG_SZ        "LocalSystem" or empty: the manager's own account; else a Unix account name
//                                   (".\" or "<computer>\" before it is accepted), which needs a manager run as root
// HKLM\SYSTEM\CurrentControlSet\Control "WaitToKillServiceTimeout" (REG_SZ, milliseconds, default 20000) bounds how
// long a service may take to stop after STOP before the manager kills its process.
//
// Built-in services need no key and have no process: "LanmanServer" (the share calls serve only while it runs) is
// on every root, RUNNING until an administrator stops it with ControlService, and keeps its state (its key's
// "Stopped") for the next manager; its configuration is the platform's (changing or deleting it:
// ERROR_ACCESS_DENIED).
//
// Contracts shared by the client calls:
// - Functions returning BOOL set the thread's last error on failure (and ERROR_SUCCESS on success); the manager
//   not running gives RPC_S_SERVER_UNAVAILABLE. Another computer's name reaches that computer's manager
//   through the remote layer (Services/RemoteServiceHooks.h) with the login the calling user stored for it:
//   RPC_S_SERVER_UNAVAILABLE when it cannot be reached (or no remote layer is loaded), ERROR_ACCESS_DENIED when
//   it refuses the login; its answers are those its manager gives a local caller of the account.
// - SC_HANDLEs are this process's own; a closed or foreign handle gives ERROR_INVALID_HANDLE.
// - Changing, creating, deleting and controlling need the caller to be root, the account the manager runs under
//   (the machine's administrator for its own state root) or a member of the built-in Administrators, else
//   ERROR_ACCESS_DENIED.
//
// Service side: StartServiceCtrlDispatcherW finds the control connection the manager gave the process in its
// environment; without one (and without systemd's NOTIFY_SOCKET, where the process runs its first service
// directly and turns SIGTERM into SERVICE_CONTROL_STOP) it fails with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
// Handlers run on the dispatcher's thread, one control at a time. SetServiceStatus sends the status to the
// manager (and READY=1 / STOPPING=1 to systemd when NOTIFY_SOCKET is set). A process that ends without reporting
// SERVICE_STOPPED is seen as stopped with ERROR_PROCESS_ABORTED and its exit status as the service-specific code.
#pragma once

#include <Base/Errors.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using SC_HANDLE = struct SC_HANDLE__*;
using SERVICE_STATUS_HANDLE = struct SERVICE_STATUS_HANDLE__*;
using SC_LOCK = void*;

// Codes of this area that Base does not carry.
constexpr DWORD ERROR_SERVICE_NO_THREAD = 1054;
constexpr DWORD ERROR_CIRCULAR_DEPENDENCY = 1059;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
constexpr DWORD ERROR_SERVICE_SPECIFIC_ERROR = 1066;
constexpr DWORD ERROR_SERVICE_LOGON_FAILED = 1069;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_SHUTDOWN_IN_PROGRESS = 1115;
constexpr DWORD ERROR_SERVICE_NEVER_STARTED = 1077;
constexpr DWORD ERROR_INVALID_SERVICE_ACCOUNT = 1057;

// Service types.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x01;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x02;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_WIN32 = SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

// Start types.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

// Error control.
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

// ChangeServiceConfigW: keep the field as it is.
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 6;
constexpr DWORD SERVICE_CONTROL_PRESHUTDOWN = 15;

// Controls accepted (SERVICE_STATUS::dwControlsAccepted).
constexpr DWORD SERVICE_ACCEPT_STOP = 0x01;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x02;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x04;
constexpr DWORD SERVICE_ACCEPT_PARAMCHANGE = 0x08;
constexpr DWORD SERVICE_ACCEPT_PRESHUTDOWN = 0x100;

// EnumDependentServicesW states.
constexpr DWORD SERVICE_ACTIVE = 0x1;
constexpr DWORD SERVICE_INACTIVE = 0x2;
constexpr DWORD SERVICE_STATE_ALL = 0x3;

// Access rights of the manager and of services.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// QueryServiceStatusEx / ChangeServiceConfig2W information levels.
enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;
// SERVICE_STATUS_PROCESS::dwServiceFlags: the service runs in a process of the manager's own.
constexpr DWORD SERVICE_RUNS_IN_SYSTEM_PROCESS = 0x1;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

struct SERVICE_STATUS_PROCESS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
  DWORD dwProcessId;
  DWORD dwServiceFlags;
};
using LPSERVICE_STATUS_PROCESS = SERVICE_STATUS_PROCESS*;

struct ENUM_SERVICE_STATUSW {
  LPWSTR lpServiceName;
  LPWSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSW = ENUM_SERVICE_STATUSW*;

// Strings point into the caller's buffer, after the structure.
struct QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPWSTR lpBinaryPathName;
  LPWSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPWSTR lpDependencies;  // double-NUL-terminated list
  LPWSTR lpServiceStartName;
  LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

struct SERVICE_DESCRIPTIONW {
  LPWSTR lpDescription;
};

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, LPWSTR* argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

struct SERVICE_TABLE_ENTRYW {
  LPWSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// --- Service side ---------------------------------------------------------------------------------------------

// Connects to the manager and runs the services of table (ended by an entry with a null name) as it starts them;
// returns TRUE once every started service reported SERVICE_STOPPED and its main function returned.
// FALSE with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT when the process was not started as a service.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
// The handle through which the service named serviceName reports its status; handler receives its controls
// (with context for the Ex form). Null with ERROR_SERVICE_DOES_NOT_EXIST for a name this process does not run.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    LPVOID context);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
// Reports status; the manager keeps the last one. ERROR_INVALID_HANDLE for an unknown handle,
// ERROR_INVALID_DATA for a state out of range.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

// --- Client side ----------------------------------------------------------------------------------------------

// machineName: null, empty or this computer's name. databaseName: null or "ServicesActive".
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// Unknown service: null with ERROR_SERVICE_DOES_NOT_EXIST.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// Writes the service's key; an existing one gives ERROR_SERVICE_EXISTS. dependencies: double-NUL-terminated.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password);
// Removes the service's key now when it is stopped, else once it stops (the key stays marked until then:
// ERROR_SERVICE_MARKED_FOR_DELETE for a second delete or a start).
BOOL DeleteService(SC_HANDLE service);
// Null strings and SERVICE_NO_CHANGE keep a field.
BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                          LPCWSTR serviceStartName, LPCWSTR password, LPCWSTR displayName);
// level SERVICE_CONFIG_DESCRIPTION with a SERVICE_DESCRIPTIONW.
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// A buffer smaller than needed: ERROR_INSUFFICIENT_BUFFER with *bytesNeeded set.
BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize, LPDWORD bytesNeeded);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufSize,
                          LPDWORD bytesNeeded);
// Starts the service's dependencies first (each must reach SERVICE_RUNNING), then the service's process; returns
// once its dispatcher took the start (state SERVICE_START_PENDING or later). Running:
// ERROR_SERVICE_ALREADY_RUNNING; disabled: ERROR_SERVICE_DISABLED; no dispatcher within 30 seconds:
// ERROR_SERVICE_REQUEST_TIMEOUT (the process is killed); a dependency that fails: ERROR_SERVICE_DEPENDENCY_FAIL.
BOOL StartServiceW(SC_HANDLE service, DWORD numArgs, LPCWSTR* args);
// Sends control and returns the latest status in *status. STOP with running dependants:
// ERROR_DEPENDENT_SERVICES_RUNNING; not running: ERROR_SERVICE_NOT_ACTIVE; pending:
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL; not accepted: ERROR_INVALID_SERVICE_CONTROL. After STOP the service has
// WaitToKillServiceTimeout to stop before its process is killed.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
// The services that depend on this one, directly or not, in the order they must stop (dependants first).
// A small buffer: ERROR_MORE_DATA with *bytesNeeded.
BOOL EnumDependentServicesW(SC_HANDLE service, DWORD serviceState, LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                            LPDWORD bytesNeeded, LPDWORD servicesReturned);
// *bufferChars: in characters, without the NUL; too small gives ERROR_INSUFFICIENT_BUFFER with the length.
BOOL GetServiceDisplayNameW(SC_HANDLE manager, LPCWSTR serviceName, LPWSTR displayName, LPDWORD bufferChars);
BOOL CloseServiceHandle(SC_HANDLE handle);

// --- For the activation of local servers -----------------------------------------------------------------------

// Starts serviceName (running already is success) for a COM activation and gives its process id. Any caller may
// ask, but only for a service that an AppID names as its "LocalService" (HKCR\AppID\{...}); others give
// ERROR_ACCESS_DENIED to callers who may not start services. Codes as StartServiceW's.
DWORD CvStartServiceForActivation(LPCWSTR serviceName, DWORD* processId);

// --- For the platform's own clients while no manager answers ------------------------------------------------

// The state a built-in service (one the platform provides without a process, such as "LanmanServer") kept:
// SERVICE_RUNNING or SERVICE_STOPPED, what a manager started now would report. ERROR_SERVICE_DOES_NOT_EXIST for
// a name that is no built-in service.
DWORD CvBuiltInServiceState(LPCWSTR serviceName, DWORD* state);

CV_END_EXPORTS
