// The exported calls of Services.h: the service side goes to the process's dispatcher, the client side to the
// manager over run/svcctl. Every BOOL call sets the last error, ERROR_SUCCESS included.
#include <Services/Services.h>

#include "BuiltInService.h"
#include "ConfigWire.h"
#include "ManagerClient.h"
#include "ServiceDispatcher.h"
#include "ServiceHandles.h"

#include <Base/Boundary.h>
#include <Base/RemoteLayer.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Security/AccountDirectory.h>
#include <Services/RemoteServiceHooks.h>

#include <cstring>
#include <vector>

namespace {

BOOL Result(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

std::vector<std::u16string> MultiText(LPCWSTR list) {
  std::vector<std::u16string> items;
  for (LPCWSTR at = list; at && *at; at += std::char_traits<char16_t>::length(at) + 1) items.emplace_back(at);
  return items;
}

DWORD ServiceOf(SC_HANDLE handle, ServiceHandle* service) {
  return ServiceHandles::Get(handle, service) && !service->isManager ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD ReadConfig(const ServiceHandle& service, ServiceConfig* config) {
  WireMessage reply;
  const DWORD error =
      ManagerClient::Call(service.session, WireMessage({"config", WideToUtf8(service.service)}), &reply);
  if (error == ERROR_SUCCESS) *config = ConfigFrom(reply, 1);
  return error;
}

DWORD WriteConfig(uint64_t session, const char* op, const ServiceConfig& config) {
  WireMessage request({op});
  AddConfig(&request, config);
  WireMessage reply;
  return ManagerClient::Call(session, request, &reply);
}

// Copies strings into a caller's buffer after its fixed part.
class StringPacker {
 public:
  StringPacker(BYTE* buffer, size_t fixed) : next_(reinterpret_cast<char16_t*>(buffer + fixed)) {}
  LPWSTR Put(const std::u16string& text) {
    LPWSTR at = next_;
    std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    next_ += text.size() + 1;
    return at;
  }
  LPWSTR PutList(const std::vector<std::u16string>& items) {
    LPWSTR at = next_;
    for (const auto& item : items) Put(item);
    *next_++ = u'\0';
    return at;
  }

 private:
  char16_t* next_;
};

size_t Chars(const std::u16string& text) { return text.size() + 1; }

DWORD StatusOf(SC_HANDLE handle, SERVICE_STATUS_PROCESS* status) {
  ServiceHandle service;
  if (DWORD error = ServiceOf(handle, &service)) return error;
  WireMessage reply;
  const DWORD error =
      ManagerClient::Call(service.session, WireMessage({"status", WideToUtf8(service.service)}), &reply);
  if (error == ERROR_SUCCESS) *status = StatusFrom(reply, 1);
  return error;
}

// The remote layer's hooks. A program that does not link the remote layer loads it the first time it asks for
// another computer's manager, as activation loads it for another computer's classes: its loading installs the
// hooks.
const CvRemoteServiceHooks* RemoteServiceHooksLoadingTheLayer() {
  if (const CvRemoteServiceHooks* hooks = CvGetRemoteServiceHooks()) return hooks;
  CvLoadRemoteLayer();
  return CvGetRemoteServiceHooks();
}

// The manager of another computer, through the remote layer's hooks.
SC_HANDLE OpenOtherManager(LPCWSTR machineName, DWORD desiredAccess) {
  const CvRemoteServiceHooks* hooks = RemoteServiceHooksLoadingTheLayer();
  if (!hooks) return SetLastError(RPC_S_SERVER_UNAVAILABLE), nullptr;
  uint64_t session = 0;
  if (DWORD error = hooks->connect(machineName, &session)) return SetLastError(error), nullptr;
  SetLastError(ERROR_SUCCESS);
  return ServiceHandles::Add(ServiceHandle{true, u"", desiredAccess, session});
}

SERVICE_STATUS Short(const SERVICE_STATUS_PROCESS& status) {
  return SERVICE_STATUS{status.dwServiceType,           status.dwCurrentState, status.dwControlsAccepted,
                        status.dwWin32ExitCode,         status.dwServiceSpecificExitCode,
                        status.dwCheckPoint,            status.dwWaitHint};
}

}  // namespace

// --- Service side ---------------------------------------------------------------------------------------------

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] { return ServiceDispatcher::Instance().Run(table); });
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    LPVOID context) {
  return CvLastErrorBoundary<SERVICE_STATUS_HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&] {
    return ServiceDispatcher::Instance().Register(serviceName, handler, nullptr, context);
  });
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler) {
  return CvLastErrorBoundary<SERVICE_STATUS_HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&] {
    return ServiceDispatcher::Instance().Register(serviceName, nullptr, handler, nullptr);
  });
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] { return ServiceDispatcher::Instance().SetStatus(handle, status); });
}

// --- Client side ----------------------------------------------------------------------------------------------

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  return CvLastErrorBoundary<SC_HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> SC_HANDLE {
    if (databaseName && CvToUpper(databaseName) != u"SERVICESACTIVE") {
      return SetLastError(ERROR_INVALID_NAME), nullptr;
    }
    if (!cvsec::IsThisComputerName(Text(machineName))) return OpenOtherManager(machineName, desiredAccess);
    // Fails now, as the platform does, when no manager runs.
    WireMessage reply;
    const DWORD error = ManagerClient::Call(WireMessage({"status", ""}), &reply);
    if (error == RPC_S_SERVER_UNAVAILABLE) return SetLastError(error), nullptr;
    SetLastError(ERROR_SUCCESS);
    return ServiceHandles::Add(ServiceHandle{true, u"", desiredAccess});
  });
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
  return CvLastErrorBoundary<SC_HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> SC_HANDLE {
    ServiceHandle owner;
    if (!ServiceHandles::Get(manager, &owner) || !owner.isManager) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
    if (!serviceName) return SetLastError(ERROR_INVALID_ADDRESS), nullptr;
    WireMessage reply;
    const DWORD error = ManagerClient::Call(owner.session, WireMessage({"open", WideToUtf8(serviceName)}), &reply);
    if (error != ERROR_SUCCESS) return SetLastError(error), nullptr;
    SetLastError(ERROR_SUCCESS);
    return ServiceHandles::Add(ServiceHandle{false, serviceName, desiredAccess, owner.session});
  });
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password) {
  return CvLastErrorBoundary<SC_HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> SC_HANDLE {
    ServiceHandle owner;
    if (!ServiceHandles::Get(manager, &owner) || !owner.isManager) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
    if (!serviceName || !binaryPathName) return SetLastError(ERROR_INVALID_ADDRESS), nullptr;
    ServiceConfig config;
    config.name = serviceName;
    config.displayName = displayName && *displayName ? displayName : serviceName;
    config.type = serviceType;
    config.start = startType;
    config.errorControl = errorControl;
    config.imagePath = binaryPathName;
    config.dependOn = MultiText(dependencies);
    config.objectName = serviceStartName && *serviceStartName ? serviceStartName : u"LocalSystem";
    if (tagId) *tagId = 0;
    if (DWORD error = WriteConfig(owner.session, "create", config)) return SetLastError(error), nullptr;
    SetLastError(ERROR_SUCCESS);
    return ServiceHandles::Add(ServiceHandle{false, serviceName, desiredAccess, owner.session});
  });
}

BOOL DeleteService(SC_HANDLE handle) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    WireMessage reply;
    return Result(ManagerClient::Call(service.session, WireMessage({"delete", WideToUtf8(service.service)}), &reply));
  });
}

BOOL ChangeServiceConfigW(SC_HANDLE handle, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                          LPCWSTR serviceStartName, LPCWSTR password, LPCWSTR displayName) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    ServiceConfig config;
    if (DWORD error = ReadConfig(service, &config)) return Result(error);
    if (serviceType != SERVICE_NO_CHANGE) config.type = serviceType;
    if (startType != SERVICE_NO_CHANGE) config.start = startType;
    if (errorControl != SERVICE_NO_CHANGE) config.errorControl = errorControl;
    if (binaryPathName) config.imagePath = binaryPathName;
    if (dependencies) config.dependOn = MultiText(dependencies);
    if (serviceStartName) config.objectName = serviceStartName;
    if (displayName) config.displayName = displayName;
    if (tagId) *tagId = 0;
    return Result(WriteConfig(service.session, "change", config));
  });
}

BOOL ChangeServiceConfig2W(SC_HANDLE handle, DWORD infoLevel, LPVOID info) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION) return Result(ERROR_INVALID_LEVEL);
    if (!info) return Result(ERROR_INVALID_ADDRESS);
    ServiceConfig config;
    if (DWORD error = ReadConfig(service, &config)) return Result(error);
    config.description = Text(static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription);
    return Result(WriteConfig(service.session, "change", config));
  });
}

BOOL QueryServiceConfigW(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize, LPDWORD bytesNeeded) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    if (!bytesNeeded) return Result(ERROR_INVALID_ADDRESS);
    ServiceConfig read;
    if (DWORD error = ReadConfig(service, &read)) return Result(error);
    size_t chars = Chars(read.imagePath) + Chars(u"") + Chars(read.objectName) + Chars(read.displayName) + 1;
    for (const auto& dependency : read.dependOn) chars += Chars(dependency);
    const size_t needed = sizeof(QUERY_SERVICE_CONFIGW) + chars * sizeof(char16_t);
    *bytesNeeded = static_cast<DWORD>(needed);
    if (!config || bufSize < needed) return Result(ERROR_INSUFFICIENT_BUFFER);
    StringPacker packer(reinterpret_cast<BYTE*>(config), sizeof(QUERY_SERVICE_CONFIGW));
    config->dwServiceType = read.type;
    config->dwStartType = read.start;
    config->dwErrorControl = read.errorControl;
    config->lpBinaryPathName = packer.Put(read.imagePath);
    config->lpLoadOrderGroup = packer.Put(u"");
    config->dwTagId = 0;
    config->lpDependencies = packer.PutList(read.dependOn);
    config->lpServiceStartName = packer.Put(read.objectName);
    config->lpDisplayName = packer.Put(read.displayName);
    return Result(ERROR_SUCCESS);
  });
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    SERVICE_STATUS_PROCESS full{};
    if (DWORD error = StatusOf(handle, &full)) return Result(error);
    if (!status) return Result(ERROR_INVALID_ADDRESS);
    *status = Short(full);
    return Result(ERROR_SUCCESS);
  });
}

BOOL QueryServiceStatusEx(SC_HANDLE handle, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufSize,
                          LPDWORD bytesNeeded) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    if (infoLevel != SC_STATUS_PROCESS_INFO) return Result(ERROR_INVALID_LEVEL);
    if (!bytesNeeded) return Result(ERROR_INVALID_ADDRESS);
    SERVICE_STATUS_PROCESS full{};
    if (DWORD error = StatusOf(handle, &full)) return Result(error);
    *bytesNeeded = sizeof full;
    if (!buffer || bufSize < sizeof full) return Result(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, &full, sizeof full);
    return Result(ERROR_SUCCESS);
  });
}

BOOL StartServiceW(SC_HANDLE handle, DWORD numArgs, LPCWSTR* args) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    WireMessage request({"start", WideToUtf8(service.service)});
    for (DWORD i = 0; args && i < numArgs; ++i) request.Add(WideToUtf8(Text(args[i])));
    WireMessage reply;
    return Result(ManagerClient::Call(service.session, request, &reply));
  });
}

BOOL ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    if (!status) return Result(ERROR_INVALID_ADDRESS);
    WireMessage request({"control", WideToUtf8(service.service)});
    request.Add(control);
    WireMessage reply;
    const DWORD error = ManagerClient::Call(service.session, request, &reply);
    if (reply.Size() > kStatusFields) *status = Short(StatusFrom(reply, 1));
    return Result(error);
  });
}

BOOL EnumDependentServicesW(SC_HANDLE handle, DWORD serviceState, LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                            LPDWORD bytesNeeded, LPDWORD servicesReturned) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle service;
    if (DWORD error = ServiceOf(handle, &service)) return Result(error);
    if (!bytesNeeded || !servicesReturned) return Result(ERROR_INVALID_ADDRESS);
    *servicesReturned = 0;
    WireMessage request({"dependents", WideToUtf8(service.service)});
    request.Add(serviceState);
    WireMessage reply;
    if (DWORD error = ManagerClient::Call(service.session, request, &reply)) return Result(error);
    constexpr size_t kPerService = 2 + kStatusFields;
    const size_t count = (reply.Size() - 1) / kPerService;
    size_t needed = count * sizeof(ENUM_SERVICE_STATUSW);
    for (size_t i = 0; i < count; ++i) {
      needed += (Chars(Utf8ToWide(reply.Text(1 + i * kPerService))) +
                 Chars(Utf8ToWide(reply.Text(2 + i * kPerService)))) * sizeof(char16_t);
    }
    *bytesNeeded = static_cast<DWORD>(needed);
    if (!services || bufSize < needed) return Result(ERROR_MORE_DATA);
    StringPacker packer(reinterpret_cast<BYTE*>(services), count * sizeof(ENUM_SERVICE_STATUSW));
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 1 + i * kPerService;
      services[i].lpServiceName = packer.Put(Utf8ToWide(reply.Text(at)));
      services[i].lpDisplayName = packer.Put(Utf8ToWide(reply.Text(at + 1)));
      services[i].ServiceStatus = Short(StatusFrom(reply, at + 2));
    }
    *servicesReturned = static_cast<DWORD>(count);
    return Result(ERROR_SUCCESS);
  });
}

BOOL GetServiceDisplayNameW(SC_HANDLE manager, LPCWSTR serviceName, LPWSTR displayName, LPDWORD bufferChars) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    ServiceHandle owner;
    if (!ServiceHandles::Get(manager, &owner) || !owner.isManager) return Result(ERROR_INVALID_HANDLE);
    if (!serviceName || !bufferChars) return Result(ERROR_INVALID_ADDRESS);
    WireMessage reply;
    if (DWORD error = ManagerClient::Call(owner.session, WireMessage({"open", WideToUtf8(serviceName)}), &reply)) {
      return Result(error);
    }
    const std::u16string name = Utf8ToWide(reply.Text(1));
    const DWORD capacity = *bufferChars;
    *bufferChars = static_cast<DWORD>(name.size());
    if (!displayName || capacity <= name.size()) {
      if (displayName && capacity > 0) displayName[0] = u'\0';
      return Result(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(displayName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    return Result(ERROR_SUCCESS);
  });
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    uint64_t lastOfSession = 0;
    if (!ServiceHandles::Remove(handle, &lastOfSession)) return Result(ERROR_INVALID_HANDLE);
    // The last handle of another computer's manager ends the connection to it.
    const CvRemoteServiceHooks* hooks = CvGetRemoteServiceHooks();
    if (lastOfSession && hooks) hooks->disconnect(lastOfSession);
    return Result(ERROR_SUCCESS);
  });
}

DWORD CvStartServiceForActivation(LPCWSTR serviceName, DWORD* processId) {
  return CvErrorCodeBoundary(ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    if (!serviceName || !processId) return ERROR_INVALID_PARAMETER;
    *processId = 0;
    WireMessage reply;
    const DWORD error = ManagerClient::Call(WireMessage({"activate", WideToUtf8(serviceName)}), &reply);
    if (error == ERROR_SUCCESS) *processId = StatusFrom(reply, 1).dwProcessId;
    return error;
  });
}

DWORD CvBuiltInServiceState(LPCWSTR serviceName, DWORD* state) {
  return CvErrorCodeBoundary(ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    if (!serviceName || !state) return ERROR_INVALID_PARAMETER;
    const ServiceConfig* builtIn = BuiltInService::Find(serviceName);
    if (!builtIn) return ERROR_SERVICE_DOES_NOT_EXIST;
    *state = BuiltInService::StoredState(builtIn->name);
    return ERROR_SUCCESS;
  });
}
