#include "ShareServer.h"

#include <Base/Errors.h>
#include <Services/Services.h>

namespace cvdir {

namespace {

constexpr const char16_t* kServerService = u"LanmanServer";

// The manager's answer; false when it gave none.
bool AskManager(DWORD* state) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceW(manager, kServerService, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  const bool answered = service && QueryServiceStatus(service, &status);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (answered) *state = status.dwCurrentState;
  return answered;
}

}  // namespace

NET_API_STATUS ShareServer::CheckStarted() {
  // The share functions report through their result; the caller's last error is left as it was.
  const DWORD lastError = GetLastError();
  DWORD state = SERVICE_STOPPED;
  if (!AskManager(&state) && CvBuiltInServiceState(kServerService, &state) != ERROR_SUCCESS) {
    state = SERVICE_STOPPED;
  }
  SetLastError(lastError);
  return state == SERVICE_RUNNING ? NERR_Success : NERR_ServerNotStarted;
}

}  // namespace cvdir
