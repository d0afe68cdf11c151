// The threads that check logins' passwords and certificates off the I/O thread (the system's password check
// delays failures): a few, fed from a bounded queue, so that logins cannot make the server start threads without
// end. They live until the process exits.
#pragma once

#include <functional>

class LogonWorkers {
 public:
  // Any thread: queues check for a free worker; false (and check is dropped) when the queue is full.
  static bool Submit(std::function<void()> check);
};
