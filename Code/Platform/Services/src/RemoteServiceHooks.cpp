// The remote layer's hooks for the client calls, and this computer's side of another computer's requests.
#include <Services/RemoteServiceHooks.h>

#include "ManagerClient.h"

#include <Base/Boundary.h>

#include <atomic>

namespace {

std::atomic<const CvRemoteServiceHooks*> gHooks{nullptr};

// What another computer's client may ask: the requests of the client calls, nothing of the service side or of
// activation (which the other computer reaches through its own broker).
bool IsClientRequest(const std::string& op) {
  for (const char* allowed : {"open", "config", "status", "dependents", "create", "change", "delete", "start",
                              "control"}) {
    if (op == allowed) return true;
  }
  return false;
}

}  // namespace

void CvSetRemoteServiceHooks(const CvRemoteServiceHooks* hooks) { gHooks = hooks; }

const CvRemoteServiceHooks* CvGetRemoteServiceHooks() { return gHooks; }

DWORD CvCallServiceManagerFor(uint32_t uid, const std::vector<std::string>& request, std::vector<std::string>* reply) {
  return CvErrorCodeBoundary(ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    reply->clear();
    if (request.empty() || !IsClientRequest(request.front())) {
      reply->push_back(std::to_string(ERROR_INVALID_FUNCTION));
      return ERROR_INVALID_FUNCTION;
    }
    WireMessage forAccount({"for", std::to_string(uid)});
    for (const std::string& field : request) forAccount.Add(field);
    WireMessage answer;
    const DWORD error = ManagerClient::Call(forAccount, &answer);
    *reply = answer.Size() ? answer.Fields() : std::vector<std::string>{std::to_string(error)};
    return error;
  });
}
