#include "CvCallerLogon.h"

#include <Base/CvLockGuard.h>
#include <Security/AccountChanges.h>
#include <Security/AccountDirectory.h>
#include <Security/Token.h>

#include <unistd.h>

std::shared_ptr<CvCallerLogon> CvNewCallerLogon() { return std::make_shared<CvCallerLogon>(); }

HRESULT CvAdmitCaller(const CvCallerIdentity& caller) {
  return caller.logon ? caller.logon->Admit(caller.uid) : S_OK;
}

CvCallerLogon::~CvCallerLogon() {
  CvLockGuard guard(mutex_);
  if (token_) CloseHandle(token_);
}

HRESULT CvCallerLogon::Admit(uint32_t uid) {
  const uint64_t generation = cvsec::AccountsGeneration();
  CvLockGuard guard(mutex_);
  return UsableAt(uid, generation) ? S_OK : E_ACCESSDENIED;
}

HRESULT CvCallerLogon::Impersonate(uint32_t uid, uint32_t logonType) {
  const uint64_t generation = cvsec::AccountsGeneration();
  CvLockGuard guard(mutex_);
  if (!UsableAt(uid, generation)) return E_ACCESSDENIED;
  const HANDLE token = TokenAt(uid, logonType, generation);
  if (!token) return E_ACCESSDENIED;
  return ImpersonateLoggedOnUser(token) ? S_OK : HResultFromLastError();
}

bool CvCallerLogon::UsableAt(uint32_t uid, uint64_t generation) {
  if (checked_ != generation) {
    // The account this process runs as is served for as long as the process runs, as SYSTEM is: whoever holds it
    // holds the process and its files anyway.
    usable_ = uid == geteuid() || cvsec::IsAccountIdUsable(uid);
    checked_ = generation;
  }
  return usable_;
}

HANDLE CvCallerLogon::TokenAt(uint32_t uid, uint32_t logonType, uint64_t generation) {
  if (token_ && made_ == generation) return token_;
  if (token_) CloseHandle(token_);
  token_ = nullptr;
  if (!CvCreateTokenForUid(uid, logonType, &token_)) token_ = nullptr;
  made_ = token_ ? generation : 0;
  return token_;
}
