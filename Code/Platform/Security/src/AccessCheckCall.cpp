// AccessCheck: the argument and token rules of the platform around EvaluateAccess.
#include "AccessEvaluation.h"
#include "SecurityCalls.h"

#include <Security/Access.h>

using namespace cvsec;

extern "C" BOOL AccessCheck(PSECURITY_DESCRIPTOR sd, HANDLE clientToken, DWORD desiredAccess,
                            GENERIC_MAPPING* mapping, PRIVILEGE_SET* privilegeSet, LPDWORD privilegeSetLength,
                            LPDWORD grantedAccess, LPBOOL accessStatus) {
  return Guarded([&]() -> BOOL {
    if (!mapping || !privilegeSetLength || !grantedAccess || !accessStatus) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<AccessToken> token = ReferenceToken(clientToken, TOKEN_QUERY);
    if (!token) return FALSE;
    if (token->TokenType() != TokenImpersonation) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
    if (token->Level() < SecurityIdentification) return Fail(ERROR_BAD_IMPERSONATION_LEVEL);
    std::optional<DescriptorParts> parts = ReadDescriptor(sd, kUnbounded);
    if (!parts || !parts->owner || !parts->group) return Fail(ERROR_INVALID_SECURITY_DESCR);
    if (*privilegeSetLength < sizeof(PRIVILEGE_SET) || !privilegeSet) {
      *privilegeSetLength = sizeof(PRIVILEGE_SET);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    privilegeSet->PrivilegeCount = 0;
    privilegeSet->Control = 0;
    const AccessResult result = EvaluateAccess(*parts, *token, desiredAccess, *mapping);
    *grantedAccess = result.granted;
    *accessStatus = result.allowed ? TRUE : FALSE;
    SetLastError(result.allowed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    return TRUE;
  });
}
