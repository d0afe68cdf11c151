#include "LocalServerEndpoint.h"

#include "Connection.h"
#include "ConnectionGate.h"
#include "Endpoints.h"
#include "RemoteServerEndpoint.h"
#include "RpcLoop.h"
#include "ServerConnections.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ComRuntime/CallSecurity.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <string>
#include <unistd.h>

namespace {

// I/O thread: starts listening on path. False when the socket cannot be made.
bool Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  unlink(path.c_str());  // a stale socket of an earlier process that had this pid
  // Connecting needs write permission on the socket, whose mode is set before anyone can connect (listen): every
  // local account when the process opened its calls to all (its peer credentials say who calls), else only the
  // owner, whatever the process's umask.
  const mode_t mode = CvCallsOpenToEveryAccount() ? 0666 : 0600;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), mode) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return false;
  }
  auto& loop = RpcLoop::Instance();
  auto listener = loop.LowLevel().wrapListenSocketFd(
      fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP | kj::LowLevelAsyncIoProvider::ALREADY_NONBLOCK |
              kj::LowLevelAsyncIoProvider::ALREADY_CLOEXEC);
  ServerConnections::Listen(ConnectionGate::AcceptLoop(kj::mv(listener), ServeConnection));
  return true;
}

}  // namespace

HRESULT LocalServerEndpoint::Publish(REFCLSID clsid) {
  static std::once_flag once;
  static bool listening = false;
  static std::string path;
  std::call_once(once, [] {
    path = OwnSocketPath();
    RpcLoop::Instance().Run([] { listening = Listen(path); });
    // The socket goes with the process (the records name a pid, so they count as absent by themselves).
    if (listening) std::atexit([] { unlink(path.c_str()); });
  });
  if (!listening || !WriteClassRecord(clsid, path)) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  // Other computers reach the same class objects when this computer is configured to serve them.
  if (!RemoteServerEndpoint::StartIfConfigured()) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  return S_OK;
}
