// CvCallerLogon: the logon token of the caller of one connection from another process, made at the first
// impersonation of one of its calls and kept until the connection's last record of its caller goes. The
// account's groups are those it had then: a later change is seen by the next connection, as by the next logon.
//
// The kept token is a primary token no one else holds a handle to: impersonation takes a new duplicate of it each
// time (ImpersonateLoggedOnUser), so what a call does to its thread's token (privileges or groups enabled, its own
// duplicates) stays with that call.
//
// Threads: any; the token is made once under the keeper's lock.
#pragma once

#include <ComRuntime/RemoteHooks.h>
#include <Sync/KernelObject.h>

#include <mutex>

class CvCallerLogon {
 public:
  CvCallerLogon() = default;
  ~CvCallerLogon();
  CvCallerLogon(const CvCallerLogon&) = delete;
  CvCallerLogon& operator=(const CvCallerLogon&) = delete;

  // The calling thread impersonates the caller's kept token, made for (uid, logonType) on first use. A failure to
  // make it is not kept: the next call tries again.
  HRESULT Impersonate(uint32_t uid, uint32_t logonType);

 private:
  // The kept token (made now when there is none yet), or null when no account stands for uid.
  HANDLE KeptToken(uint32_t uid, uint32_t logonType);

  std::mutex mutex_;
  HANDLE token_ = nullptr;  // guarded by mutex_ until made, fixed afterwards
};
