#include <TestSupport/ConnectionFlood.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a full backlog is waited for before the flood ends with what it made.
constexpr auto kStall = std::chrono::seconds(3);

// Connects fd without blocking; true when the connection is made or under way.
bool Connect(int fd, const sockaddr* address, socklen_t size) {
  const auto giveUp = std::chrono::steady_clock::now() + kStall;
  for (;;) {
    if (connect(fd, address, size) == 0 || errno == EINPROGRESS) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

ConnectionFlood::~ConnectionFlood() {
  for (int fd : fds_) close(fd);
}

bool ConnectionFlood::RoomFor(size_t count) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  const rlim_t wanted = count + 512;  // what the test program holds besides
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return true;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) return false;
  files.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

size_t ConnectionFlood::ToPath(const std::string& path, size_t count) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return 0;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  size_t made = 0;
  for (; made < count; ++made) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    if (!Connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
      close(fd);
      break;
    }
    fds_.push_back(fd);
  }
  return made;
}

size_t ConnectionFlood::ToAddress(const std::string& address, size_t count, const std::string& from) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return 0;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr) != 1 ||
      inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1) {
    return 0;
  }
  size_t made = 0;
  for (; made < count; ++made) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        !Connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer)) {
      close(fd);
      break;
    }
    fds_.push_back(fd);
  }
  return made;
}
