// CheckTokenMembership: whether a SID is the user or an enabled group of an impersonation token.
#include "SecurityCalls.h"
#include "SidBytes.h"
#include "ThreadIdentity.h"

#include <Security/Access.h>

using namespace cvsec;

extern "C" BOOL CheckTokenMembership(HANDLE tokenHandle, PSID sid, LPBOOL isMember) {
  return Guarded([&]() -> BOOL {
    if (!isMember || !sid || !IsValidSid(sid)) return Fail(ERROR_INVALID_PARAMETER);
    *isMember = FALSE;
    std::shared_ptr<AccessToken> token = tokenHandle ? ReferenceToken(tokenHandle, TOKEN_QUERY) : EffectiveToken();
    if (!token) return FALSE;
    if (tokenHandle && token->TokenType() != TokenImpersonation) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
    const SidBytes wanted = CopyOf(sid);
    bool member = token->Identity().user == wanted;
    for (const GroupEntry& group : token->Groups()) {
      member = member || ((group.attributes & SE_GROUP_ENABLED) && group.sid == wanted);
    }
    *isMember = member ? TRUE : FALSE;
    return TRUE;
  });
}
