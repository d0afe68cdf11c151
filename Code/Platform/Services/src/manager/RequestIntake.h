// The manager's socket until each connection has sent its one request. run/svcctl is open to every local
// account, so waiting connections are read on one thread without blocking, closed when their request takes longer
// than the request timeout, and bounded per account and in all (the oldest waiting connection gives way to a new
// one): idle connections hold neither threads nor more of the file table than the bound. An accept that fails
// (a full file table) is retried after a pause instead of at once.
#pragma once

#include "WireMessage.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <sys/types.h>

class RequestIntake {
 public:
  struct Limits {
    std::chrono::milliseconds timeout{5000};
    size_t perAccount = 64;
    size_t total = 256;
  };
  // Called with a connection whose request is whole; it then owns fd.
  using Handler = std::function<void(int fd, uid_t caller, WireMessage request)>;

  RequestIntake(int listenFd, int stopFd, Limits limits, Handler handler);
  RequestIntake(const RequestIntake&) = delete;
  RequestIntake& operator=(const RequestIntake&) = delete;
  ~RequestIntake();

  // Serves until stopFd becomes readable.
  void Run();
  // The limits of this computer: Control "ServiceManagerRequestTimeout" (milliseconds) and
  // "ServiceManagerConnectionsPerAccount", the total bounded by the file table as well.
  static Limits Configured();

 private:
  struct Waiting {
    int fd;
    uid_t caller;
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
  };
  using Iterator = std::list<Waiting>::iterator;

  void AcceptAll();
  void Admit(int fd);
  // Reads what fd sent; true while it stays waiting.
  bool ReadFrom(Waiting& waiting);
  void Drop(Iterator it);
  int NextTimeoutMs() const;

  const int listenFd_;
  const int stopFd_;
  const Limits limits_;
  const Handler handler_;
  std::list<Waiting> waiting_;  // oldest first
  std::map<uid_t, size_t> perAccount_;
  std::chrono::steady_clock::time_point acceptPausedUntil_{};
};
