#include "CvCallerLogon.h"

#include <Security/Token.h>

std::shared_ptr<CvCallerLogon> CvNewCallerLogon() { return std::make_shared<CvCallerLogon>(); }

CvCallerLogon::~CvCallerLogon() {
  if (token_) CloseHandle(token_);
}

HRESULT CvCallerLogon::Impersonate(uint32_t uid, uint32_t logonType) {
  const HANDLE token = KeptToken(uid, logonType);
  if (!token) return E_ACCESSDENIED;
  return ImpersonateLoggedOnUser(token) ? S_OK : HResultFromLastError();
}

HANDLE CvCallerLogon::KeptToken(uint32_t uid, uint32_t logonType) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!token_ && !CvCreateTokenForUid(uid, logonType, &token_)) token_ = nullptr;
  return token_;
}
