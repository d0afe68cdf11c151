// AdjustTokenGroups: enabling and disabling a token's groups (which groups it has never changes).
#include "SecurityCalls.h"
#include "SidBytes.h"

#include <Security/Access.h>

#include <cstring>

using namespace cvsec;

namespace {

// The new attributes of groups, or an error: a listed SID the token lacks is ignored, as on the platform.
DWORD Adjusted(std::vector<GroupEntry>& groups, bool reset, const TOKEN_GROUPS* state) {
  for (GroupEntry& g : groups) {
    if (reset) {
      g.attributes = (g.attributes & SE_GROUP_ENABLED_BY_DEFAULT) ? (g.attributes | SE_GROUP_ENABLED)
                                                                  : (g.attributes & ~SE_GROUP_ENABLED);
      continue;
    }
    for (DWORD i = 0; i < state->GroupCount; ++i) {
      const SID_AND_ATTRIBUTES& wanted = state->Groups[i];
      if (!IsValidSid(wanted.Sid) || g.sid != CopyOf(wanted.Sid)) continue;
      const bool enable = wanted.Attributes & SE_GROUP_ENABLED;
      if (!enable && (g.attributes & SE_GROUP_MANDATORY)) return ERROR_CANT_DISABLE_MANDATORY;
      g.attributes = enable ? (g.attributes | SE_GROUP_ENABLED) : (g.attributes & ~SE_GROUP_ENABLED);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL AdjustTokenGroups(HANDLE token, BOOL resetToDefault, TOKEN_GROUPS* newState, DWORD bufferLength,
                                  TOKEN_GROUPS* previousState, LPDWORD returnLength) {
  return Guarded([&]() -> BOOL {
    if (!resetToDefault && !newState) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<AccessToken> object = ReferenceToken(token, TOKEN_ADJUST_GROUPS);
    if (!object) return FALSE;
    const DWORD error =
        object->UpdateGroups([&](std::vector<GroupEntry>& groups) { return Adjusted(groups, resetToDefault, newState); });
    if (error) return Fail(error);
    if (returnLength) *returnLength = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}
