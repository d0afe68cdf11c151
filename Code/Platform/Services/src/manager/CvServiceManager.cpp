#include <Services/ServiceManager.h>

#include "ManagerEndpoint.h"
#include "RequestIntake.h"
#include "RequestWorkers.h"
#include "ServiceProtocol.h"
#include "ServiceTable.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a process listens at address; *listener: that process, by the socket's peer credentials (0 unknown).
bool SomeoneAnswers(const sockaddr_un& address, pid_t* listener) {
  *listener = 0;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool answers = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (answers && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) *listener = peer.pid;
  if (fd >= 0) close(fd);
  return answers;
}

constexpr size_t kRequestThreads = 16;
constexpr size_t kQueuedRequests = 1024;

}  // namespace

struct CvServiceManager::State {
  ServiceTable table;
  ManagerEndpoint endpoint{table};
  // Requests that start or stop services wait for them, so several are answered at once.
  RequestWorkers workers{kRequestThreads, kQueuedRequests};
  std::string socketPath;
  std::vector<std::u16string> automatic;  // as the registry listed them before the manager served
  int listenFd = -1;
  int stopFds[2] = {-1, -1};
};

CvServiceManager::CvServiceManager() : state_(std::make_unique<State>()) {}

CvServiceManager::~CvServiceManager() {
  EndServing();
  if (state_->listenFd >= 0) close(state_->listenFd);
  for (int fd : state_->stopFds) {
    if (fd >= 0) close(fd);
  }
}

DWORD CvServiceManager::Listen(pid_t* serving) {
  pid_t listener = 0;
  if (serving) *serving = 0;
  std::string run;
  if (DWORD error = CvStateDir("run", &run)) return error;
  state_->socketPath = run + "/" + kManagerSocket;
  sockaddr_un address;
  if (!MakeAddress(state_->socketPath, &address)) return ERROR_FILENAME_EXCED_RANGE;
  if (SomeoneAnswers(address, &listener)) {
    if (serving) *serving = listener;
    return ERROR_SERVICE_ALREADY_RUNNING;
  }
  state_->automatic = state_->table.AutomaticServices();
  unlink(state_->socketPath.c_str());
  if (pipe2(state_->stopFds, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  state_->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->listenFd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  // Anyone may connect (queries are open to all); what a caller may change is decided per request.
  fchmod(state_->listenFd, 0666);
  if (bind(state_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(state_->listenFd, 64) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  chmod(state_->socketPath.c_str(), 0666);
  return ERROR_SUCCESS;
}

void CvServiceManager::Serve() {
  const RequestIntake::Limits limits = RequestIntake::Configured();
  ManagerEndpoint* endpoint = &state_->endpoint;
  RequestWorkers* workers = &state_->workers;
  RequestIntake intake(state_->listenFd, state_->stopFds[0], limits,
                       [endpoint, workers, limits](int fd, uid_t caller, WireMessage request) {
                         auto work = [endpoint, fd, caller, request = std::move(request), limits] {
                           endpoint->Answer(fd, caller, request, limits.timeout);
                         };
                         if (!workers->Submit(std::move(work))) close(fd);  // the caller sees the manager busy
                       });
  intake.Run();
}

std::vector<std::u16string> CvServiceManager::StartAutomatic() {
  return state_->table.StartAutomatic(state_->automatic);
}

void CvServiceManager::StopServices() { state_->table.StopAll(); }

void CvServiceManager::EndServing() {
  if (state_->stopFds[1] >= 0) {
    const char stop = 's';
    (void)!write(state_->stopFds[1], &stop, 1);
  }
  if (!state_->socketPath.empty()) unlink(state_->socketPath.c_str());
}

void CvServiceManager::FinishRequests() { state_->workers.Finish(); }
