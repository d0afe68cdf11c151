// What the area's C entry points share: failing with a last error, the guard that keeps exceptions inside (and
// runs the body with the process's file identity), and resolving a token handle.
#pragma once

#include "AccessToken.h"
#include "ThreadIdentity.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>

namespace cvsec {

inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

template <typename Body>
BOOL Guarded(Body body) {
  ProcessFileScope files;
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, body);
}

// The token behind handle with every bit of access granted; null with ERROR_INVALID_HANDLE or
// ERROR_ACCESS_DENIED.
std::shared_ptr<AccessToken> ReferenceToken(HANDLE token, DWORD access);

}  // namespace cvsec
