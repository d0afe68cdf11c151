// The first failure among the writes a stream's proxy sent ahead (without waiting for their replies) that its
// caller has not been told of yet: kept, with the error object its reply brought, until the next call through
// the proxy reports it. The writes sent after a failed one are refused by the server with the same code; those
// replies add nothing. A proxy let go before its failure was reported leaves it to the thread that let it go:
// the thread's next call through any proxy reports it instead of going out (AheadWindow), so that the work
// the content belonged to is not committed as though it were whole.
#pragma once

#include "StubDispatch.h"

#include <mutex>

class AheadFailure {
 public:
  AheadFailure() = default;
  AheadFailure(const AheadFailure&) = delete;
  AheadFailure& operator=(const AheadFailure&) = delete;
  ~AheadFailure();

  // I/O thread: a write's reply said hr (with error); the first failure is kept, error taken over either way.
  void Note(HRESULT hr, WireError* error);
  // The caller's thread, once the replies of its writes are in: the kept failure (S_OK when none) is forgotten
  // and returned, its error object made the thread's own. After a failure the proxy's next write waits for its
  // reply, which lets the server take writes again.
  HRESULT Report();
  // True when a failure is kept (it is reported at the next call).
  bool Failed();
  // True once after Report gave a failure: the next write is sent as a call of its own.
  bool TakeResend();

 private:
  std::mutex mutex_;
  HRESULT hr_ = S_OK;  // guarded by mutex_
  WireError error_;    // guarded by mutex_
  bool resend_ = false;  // guarded by mutex_
};
