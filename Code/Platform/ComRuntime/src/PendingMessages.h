// Notices messages other than COM call items arriving in the calling thread's queue, so that a waiting STA
// asks its message filter once per new message rather than on every wake-up.
#pragma once

#include <Sync/Message.h>

class CvPendingMessages {
 public:
  // True when the first queued message that is no COM call item differs from the one seen last time.
  bool NewArrived();

 private:
  MSG last_{};
  bool seen_ = false;
};
