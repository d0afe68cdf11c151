#include "StartFailureChannel.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kVariable = "CORVANA_START_FAILURE_FD";

// The end this process was handed by the client that started it, or -1.
std::atomic<int> gAdopted{-1};

}  // namespace

StartFailureChannel::StartFailureChannel() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  clientEnd_ = ends[0];
  serverEnd_ = ends[1];
}

StartFailureChannel::~StartFailureChannel() {
  CloseServerEnd();
  if (clientEnd_ >= 0) close(clientEnd_);
}

std::string StartFailureChannel::EnvironmentEntry() const {
  return std::string(kVariable) + "=" + std::to_string(serverEnd_);
}

void StartFailureChannel::CloseServerEnd() {
  if (serverEnd_ >= 0) close(serverEnd_);
  serverEnd_ = -1;
}

HRESULT StartFailureChannel::ReportedFailure(HRESULT otherwise) const {
  HRESULT reported = S_OK;
  if (clientEnd_ < 0 || recv(clientEnd_, &reported, sizeof reported, MSG_DONTWAIT) != sizeof reported) {
    return otherwise;
  }
  return FAILED(reported) ? reported : otherwise;
}

void StartFailureChannel::Adopt() {
  const char* named = std::getenv(kVariable);
  if (!named) return;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  unsetenv(kVariable);
  // Only a socket is taken: a stale name in an environment passed on by hand names some other descriptor.
  int type = 0;
  socklen_t size = sizeof type;
  if (*end != '\0' || fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
      type != SOCK_STREAM) {
    return;
  }
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  gAdopted = static_cast<int>(fd);
}

void StartFailureChannel::Report(HRESULT failure) {
  const int fd = gAdopted.exchange(-1);
  if (fd < 0) return;
  // A client that gave up waiting has closed its end: no signal for that.
  (void)!send(fd, &failure, sizeof failure, MSG_NOSIGNAL);
  close(fd);
}
