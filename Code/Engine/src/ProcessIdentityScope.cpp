#include "ProcessIdentityScope.h"

#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

ProcessIdentityScope::ProcessIdentityScope() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) return;
  callerToken_ = token;
  RevertToSelf();
}

ProcessIdentityScope::~ProcessIdentityScope() {
  if (!callerToken_) return;
  SetThreadToken(nullptr, callerToken_);
  CloseHandle(callerToken_);
}
