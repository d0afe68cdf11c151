#include "ManagerEndpoint.h"

#include "BuiltInService.h"
#include "ConfigWire.h"
#include "WireMessage.h"

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Registry/Registry.h>
#include <Security/Access.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <charconv>
#include <cstdint>
#include <vector>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

WireMessage Reply(DWORD code) { return WireMessage().Add(code); }

// The built-in Administrators group, S-1-5-32-544, in its binary form.
const std::vector<uint8_t> kAdministratorsSid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};

// Whether the token the platform makes for the account uid holds the built-in Administrators.
bool IsAdministratorsMember(uid_t caller) {
  HANDLE primary = nullptr, token = nullptr;
  if (!CvCreateTokenForUid(caller, LOGON32_LOGON_NETWORK, &primary)) return false;
  const bool duplicated = DuplicateToken(primary, SecurityIdentification, &token);
  CloseHandle(primary);
  BOOL member = FALSE;
  if (duplicated && !CheckTokenMembership(token, const_cast<uint8_t*>(kAdministratorsSid.data()), &member)) {
    member = FALSE;
  }
  if (duplicated) CloseHandle(token);
  return member;
}

// SYSTEM, the account the manager runs under (the administrator of its own state root), or a member of the
// built-in Administrators.
bool IsAdministrator(uid_t caller) { return caller == 0 || caller == geteuid() || IsAdministratorsMember(caller); }

// The request an administrator made on behalf of another account ("for", the account's uid, then the request):
// the account and the request, or false for a request that names none.
bool OnBehalfOf(const WireMessage& request, uid_t* account, WireMessage* inner) {
  if (request.Size() < 3) return false;
  const std::string& uid = request.Text(1);
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(uid.data(), uid.data() + uid.size(), number);
  if (uid.empty() || error != std::errc() || end != uid.data() + uid.size()) return false;
  *account = static_cast<uid_t>(number);
  *inner = WireMessage(std::vector<std::string>(request.Fields().begin() + 2, request.Fields().end()));
  return true;
}

// True when an AppID names service as its "LocalService": then any client may have it started, as activation
// of its classes needs.
bool IsActivationService(const std::u16string& service) {
  HKEY appIds = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\AppID", 0, KEY_READ, &appIds) != 0) return false;
  bool named = false;
  for (DWORD index = 0; !named; ++index) {
    char16_t appId[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(appIds, index, appId, &chars, nullptr, nullptr, nullptr, nullptr) != 0) break;
    char16_t value[256];
    DWORD size = sizeof value;
    named = RegGetValueW(appIds, appId, u"LocalService", RRF_RT_REG_SZ, nullptr, value, &size) == 0 &&
            CvToUpper(value) == CvToUpper(service);
  }
  RegCloseKey(appIds);
  return named;
}

bool ValidName(const std::u16string& name) {
  return !name.empty() && name.size() <= 256 && name.find_first_of(u"\\/") == std::u16string::npos;
}

// What CreateServiceW and ChangeServiceConfigW may write: a process service with a command line, started
// automatically, on demand or never.
DWORD CheckConfig(const ServiceConfig& config) {
  if (!ValidName(config.name) || config.imagePath.empty()) return ERROR_INVALID_PARAMETER;
  if ((config.type & SERVICE_WIN32) == 0) return ERROR_INVALID_PARAMETER;
  if (config.start < SERVICE_AUTO_START || config.start > SERVICE_DISABLED) return ERROR_INVALID_PARAMETER;
  if (config.errorControl > SERVICE_ERROR_CRITICAL) return ERROR_INVALID_PARAMETER;
  for (const auto& dependency : config.dependOn) {
    if (!ValidName(dependency)) return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

}  // namespace

void ManagerEndpoint::Answer(int fd, uid_t caller, const WireMessage& request, std::chrono::milliseconds timeout) {
  const WireMessage reply = Dispatch(request, caller);
  timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0) {
    reply.Send(fd);
  }
  close(fd);
}

WireMessage ManagerEndpoint::Dispatch(const WireMessage& request, uid_t caller) {
  if (request.Text(0) == "for") {
    // A request on behalf of another account never gets more than either may: an administrator (who could do all
    // the account may anyway) has it answered with the account's rights, any other caller keeps its own. Once:
    // the inner request speaks for nobody else.
    uid_t account = 0;
    WireMessage inner;
    if (!OnBehalfOf(request, &account, &inner) || inner.Text(0) == "for") return Reply(ERROR_INVALID_PARAMETER);
    return DispatchOwn(inner, IsAdministrator(caller) ? account : caller);
  }
  return DispatchOwn(request, caller);
}

WireMessage ManagerEndpoint::DispatchOwn(const WireMessage& request, uid_t caller) {
  const std::string& op = request.Text(0);
  if (op == "open") return Open(request);
  if (op == "config") return Config(request);
  if (op == "status") return Status(request);
  if (op == "dependents") return Dependents(request);
  if (op == "activate" && (IsAdministrator(caller) || IsActivationService(Utf8ToWide(request.Text(1))))) {
    return Activate(request);
  }
  const bool changes = op == "create" || op == "change" || op == "delete" || op == "start" || op == "control";
  if (!changes) return Reply(ERROR_INVALID_FUNCTION);
  if (!IsAdministrator(caller)) return Reply(ERROR_ACCESS_DENIED);
  if (op == "create") return Create(request);
  if (op == "change") return Change(request);
  if (op == "delete") return Reply(table_.Delete(Utf8ToWide(request.Text(1))));
  if (op == "start") return StartService(request);
  return Control(request);
}

WireMessage ManagerEndpoint::Open(const WireMessage& request) {
  ServiceConfig config;
  const DWORD error = ServiceConfig::Read(Utf8ToWide(request.Text(1)), &config);
  return Reply(error).Add(WideToUtf8(config.displayName));
}

WireMessage ManagerEndpoint::Create(const WireMessage& request) {
  const ServiceConfig config = ConfigFrom(request, 1);
  if (DWORD error = CheckConfig(config)) return Reply(error);
  return Reply(table_.Create(config));
}

WireMessage ManagerEndpoint::Change(const WireMessage& request) {
  const ServiceConfig config = ConfigFrom(request, 1);
  if (!ServiceConfig::Exists(config.name)) return Reply(ERROR_SERVICE_DOES_NOT_EXIST);
  if (BuiltInService::Find(config.name)) return Reply(ERROR_ACCESS_DENIED);  // the platform's own configuration
  if (DWORD error = CheckConfig(config)) return Reply(error);
  return Reply(table_.Change(config));
}

WireMessage ManagerEndpoint::Config(const WireMessage& request) {
  ServiceConfig config;
  const DWORD error = ServiceConfig::Read(Utf8ToWide(request.Text(1)), &config);
  WireMessage reply = Reply(error);
  if (error == ERROR_SUCCESS) AddConfig(&reply, config);
  return reply;
}

WireMessage ManagerEndpoint::Status(const WireMessage& request) {
  SERVICE_STATUS_PROCESS status{};
  const DWORD error = table_.Query(Utf8ToWide(request.Text(1)), &status);
  WireMessage reply = Reply(error);
  AddStatus(&reply, status);
  return reply;
}

WireMessage ManagerEndpoint::StartService(const WireMessage& request) {
  std::vector<std::u16string> args;
  for (size_t i = 2; i < request.Size(); ++i) args.push_back(Utf8ToWide(request.Text(i)));
  return Reply(table_.Start(Utf8ToWide(request.Text(1)), args));
}

WireMessage ManagerEndpoint::Activate(const WireMessage& request) {
  SERVICE_STATUS_PROCESS status{};
  const DWORD error = table_.Activate(Utf8ToWide(request.Text(1)), &status);
  WireMessage reply = Reply(error);
  AddStatus(&reply, status);
  return reply;
}

WireMessage ManagerEndpoint::Control(const WireMessage& request) {
  SERVICE_STATUS_PROCESS status{};
  const DWORD error = table_.Control(Utf8ToWide(request.Text(1)), request.Number(2), &status);
  WireMessage reply = Reply(error);
  AddStatus(&reply, status);
  return reply;
}

WireMessage ManagerEndpoint::Dependents(const WireMessage& request) {
  std::vector<ServiceTable::Listed> dependents;
  const DWORD error = table_.Dependents(Utf8ToWide(request.Text(1)), request.Number(2), &dependents);
  WireMessage reply = Reply(error);
  for (const auto& listed : dependents) {
    reply.Add(WideToUtf8(listed.config.name)).Add(WideToUtf8(listed.config.displayName));
    AddStatus(&reply, listed.status);
  }
  return reply;
}
