// CvCallerLogon: the logon of the caller of one connection from another process: whether its account may still
// be served, and its logon token, made at the first impersonation of one of its calls and kept until the
// connection's last record of its caller goes. Both follow the machine's accounts: once their generation moved
// (Security/AccountChanges.h), the next call asks the accounts again and the next impersonation makes the token
// anew, so an account removed from a group loses that group's rights at its next call, and a disabled or removed
// account is refused at its next call, in the connection it holds as in a new one. Between changes no call reads
// the accounts.
//
// The kept token is a primary token no one else holds a handle to: impersonation takes a new duplicate of it each
// time (ImpersonateLoggedOnUser), so what a call does to its thread's token (privileges or groups enabled, its own
// duplicates) stays with that call, and a token made anew never changes one a call holds.
//
// Threads: any; everything is guarded by the keeper's lock, the impersonation included (it duplicates the token
// another thread may replace).
#pragma once

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <ComRuntime/RemoteHooks.h>
#include <Sync/KernelObject.h>

#include <cstdint>

class CvCallerLogon {
 public:
  CvCallerLogon() = default;
  ~CvCallerLogon();
  CvCallerLogon(const CvCallerLogon&) = delete;
  CvCallerLogon& operator=(const CvCallerLogon&) = delete;

  // S_OK while the account of uid may be served; E_ACCESSDENIED once it is disabled or no longer there. The
  // account this process runs as, and SYSTEM, are always served.
  HRESULT Admit(uint32_t uid);
  // The calling thread impersonates the caller's kept token, made for (uid, logonType) on first use and again
  // after the accounts changed. A caller Admit refuses is refused (E_ACCESSDENIED), and so is one no account stands
  // for; a failure to make the token is not kept: the next call tries again.
  HRESULT Impersonate(uint32_t uid, uint32_t logonType);

 private:
  // Whether the account of uid may be served as of the accounts' generation (asked when it moved).
  bool UsableAt(uint32_t uid, uint64_t generation) CV_REQUIRES(mutex_);
  // The kept token as of generation (made now when there is none for it), or null when no account stands for uid.
  HANDLE TokenAt(uint32_t uid, uint32_t logonType, uint64_t generation) CV_REQUIRES(mutex_);

  CvMutex mutex_;
  uint64_t checked_ CV_GUARDED_BY(mutex_) = 0;  // the generation usable_ answers for (0: none yet)
  bool usable_ CV_GUARDED_BY(mutex_) = false;
  HANDLE token_ CV_GUARDED_BY(mutex_) = nullptr;
  uint64_t made_ CV_GUARDED_BY(mutex_) = 0;  // the generation token_ was made at
};
