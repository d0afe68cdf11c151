// Connections that connect and then say nothing, as a flood of them does: held open until the flood is
// destroyed. For the tests of servers that must stay reachable while such connections come.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ConnectionFlood {
 public:
  ConnectionFlood() = default;
  ConnectionFlood(const ConnectionFlood&) = delete;
  ConnectionFlood& operator=(const ConnectionFlood&) = delete;
  ~ConnectionFlood();

  // Raises this process's file limit so that it can hold count more connections; false when its hard limit
  // does not allow it.
  static bool RoomFor(size_t count);
  // Connects count times to the Unix socket at path. A server that leaves its backlog full is waited for a
  // little (a bound against hangs, not a measure) and then given up on: the number made is returned.
  size_t ToPath(const std::string& path, size_t count);
  // The same over TCP to "a.b.c.d:port", from the local address `from` (another peer of loopback).
  size_t ToAddress(const std::string& address, size_t count, const std::string& from = "127.0.0.1");
  size_t Held() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
};
