#include "ManagerClient.h"

#include "ServiceProtocol.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Services/RemoteServiceHooks.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DWORD ManagerClient::Call(const WireMessage& request, WireMessage* reply) {
  std::string run;
  if (DWORD error = CvStateDir("run", &run)) return error;
  const std::string path = run + "/" + kManagerSocket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return RPC_S_SERVER_UNAVAILABLE;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        request.Send(fd) && reply->Receive(fd) && reply->Size() > 0;
  close(fd);
  return answered ? reply->Number(0) : RPC_S_SERVER_UNAVAILABLE;
}

DWORD ManagerClient::Call(uint64_t session, const WireMessage& request, WireMessage* reply) {
  if (session == 0) return Call(request, reply);
  const CvRemoteServiceHooks* hooks = CvGetRemoteServiceHooks();
  if (!hooks) return RPC_S_SERVER_UNAVAILABLE;
  std::vector<std::string> fields;
  const DWORD error = hooks->call(session, request.Fields(), &fields);
  if (error != ERROR_SUCCESS || fields.empty()) {
    *reply = WireMessage().Add(error != ERROR_SUCCESS ? error : RPC_S_SERVER_UNAVAILABLE);
  } else {
    *reply = WireMessage(std::move(fields));
  }
  return reply->Number(0);
}
