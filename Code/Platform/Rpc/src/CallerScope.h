// The identity of the caller of the remote call running on this thread, for CoImpersonateClient and its
// relatives (through the runtime's currentCaller hook).
#pragma once

#include <ComRuntime/RemoteHooks.h>

class CallerScope {
 public:
  // Marks the calling thread as running a call from `caller` until the scope ends (scopes nest).
  explicit CallerScope(const CvCallerIdentity* caller);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;
  // The innermost caller on this thread into *out; false outside every remote call, and while the thread serves a
  // call from another apartment of this process that came after the innermost scope began (the runtime knows
  // that call's caller).
  static bool Current(CvCallerIdentity* out);

 private:
  const CvCallerIdentity* previous_;
  const void* previousMark_;
};
