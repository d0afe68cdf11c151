#include "ServerConnections.h"

#include "RpcLoop.h"

#include <atomic>

namespace {

std::atomic<bool> g_closed{false};

// I/O thread only; it lives until the process exits, as the loop does.
kj::Canceler& Tasks() {
  static auto* canceler = new kj::Canceler;
  return *canceler;
}

}  // namespace

void ServerConnections::Listen(kj::Promise<void>&& task) {
  if (g_closed) return;  // dropping the task closes what it holds
  RpcLoop::Instance().Detach(Tasks().wrap(kj::mv(task)).catch_([](kj::Exception&&) {}));
}

void ServerConnections::Serve(kj::Promise<void>&& connection) {
  if (g_closed) return;
  RpcLoop::Instance().Detach(Tasks().wrap(kj::mv(connection)).catch_([](kj::Exception&&) {}));
}

void ServerConnections::Close() {
  g_closed = true;
  // Cancelling destroys each connection's side: its socket closes and every capability its peer held is dropped
  // (the references released on their apartments, which still run).
  Tasks().cancel("the server closed its connections");
}
