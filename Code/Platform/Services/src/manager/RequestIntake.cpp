#include "RequestIntake.h"

#include <Registry/Registry.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long accepting rests after accept failed for want of resources.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

DWORD ControlNumber(const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", name, RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != 0 ||
      value == 0) {
    return fallback;
  }
  return value;
}

}  // namespace

RequestIntake::RequestIntake(int listenFd, int stopFd, Limits limits, Handler handler)
    : listenFd_(listenFd), stopFd_(stopFd), limits_(limits), handler_(std::move(handler)) {
  // Accepting drains the backlog and must never wait on it.
  fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
}

RequestIntake::~RequestIntake() {
  for (const Waiting& waiting : waiting_) close(waiting.fd);
}

RequestIntake::Limits RequestIntake::Configured() {
  Limits limits;
  limits.timeout = std::chrono::milliseconds(
      ControlNumber(u"ServiceManagerRequestTimeout", static_cast<DWORD>(limits.timeout.count())));
  limits.perAccount = ControlNumber(u"ServiceManagerConnectionsPerAccount", static_cast<DWORD>(limits.perAccount));
  // Waiting connections leave most of the file table to the services' pipes and the requests being answered.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    limits.total = std::max<size_t>(8, std::min<size_t>(limits.total, files.rlim_cur / 4));
  }
  limits.perAccount = std::min(limits.perAccount, limits.total);
  return limits;
}

void RequestIntake::Run() {
  std::vector<pollfd> fds;
  for (;;) {
    const bool accepting = Clock::now() >= acceptPausedUntil_;
    fds.clear();
    fds.push_back({stopFd_, POLLIN, 0});
    fds.push_back({accepting ? listenFd_ : -1, POLLIN, 0});
    for (const Waiting& waiting : waiting_) fds.push_back({waiting.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), NextTimeoutMs()) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    // The waiting connections in fds order, before accepting changes the list.
    size_t index = 2;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++index) {
      auto next = std::next(it);
      if (fds[index].revents && !ReadFrom(*it)) waiting_.erase(it);  // ReadFrom handed it on or closed it
      it = next;
    }
    const auto now = Clock::now();
    // One timeout for all: the oldest connection is the first due.
    while (!waiting_.empty() && waiting_.front().deadline <= now) Drop(waiting_.begin());
    if (fds[1].revents) AcceptAll();
  }
}

void RequestIntake::AcceptAll() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      Admit(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) acceptPausedUntil_ = Clock::now() + kAcceptPause;
    return;
  }
}

void RequestIntake::Admit(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    close(fd);
    return;
  }
  // The oldest waiting connection of the same account gives way first, then the oldest of all.
  if (perAccount_[peer.uid] >= limits_.perAccount) {
    Drop(std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.caller == peer.uid; }));
  }
  if (waiting_.size() >= limits_.total) Drop(waiting_.begin());
  waiting_.push_back({fd, peer.uid, Clock::now() + limits_.timeout, {}});
  ++perAccount_[peer.uid];
}

bool RequestIntake::ReadFrom(Waiting& waiting) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(waiting.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) break;  // gone before its request was whole
    waiting.bytes.append(buffer, static_cast<size_t>(n));
    WireMessage request;
    const auto framing = request.Decode(waiting.bytes);
    if (framing == WireMessage::Framing::kPartial) continue;
    if (framing == WireMessage::Framing::kDamaged) break;
    if (--perAccount_[waiting.caller] == 0) perAccount_.erase(waiting.caller);
    handler_(waiting.fd, waiting.caller, std::move(request));
    return false;
  }
  if (--perAccount_[waiting.caller] == 0) perAccount_.erase(waiting.caller);
  close(waiting.fd);
  return false;
}

void RequestIntake::Drop(Iterator it) {
  if (it == waiting_.end()) return;
  if (--perAccount_[it->caller] == 0) perAccount_.erase(it->caller);
  close(it->fd);
  waiting_.erase(it);
}

int RequestIntake::NextTimeoutMs() const {
  auto next = waiting_.empty() ? Clock::time_point::max() : waiting_.front().deadline;
  if (Clock::now() < acceptPausedUntil_) next = std::min(next, acceptPausedUntil_);
  if (next == Clock::time_point::max()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
  return static_cast<int>(std::max<long long>(0, left));
}
