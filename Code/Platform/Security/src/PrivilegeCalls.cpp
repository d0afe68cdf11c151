// The platform's privilege calls over PrivilegeTable and the token's privileges.
#include "MachineSettings.h"
#include "PrivilegeTable.h"
#include "SecurityCalls.h"

#include <Security/Access.h>

#include <cstring>

using namespace cvsec;

namespace {

bool SameLuid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

PrivilegeEntry* Held(std::vector<PrivilegeEntry>& privileges, const LUID& luid) {
  for (PrivilegeEntry& p : privileges) {
    if (SameLuid(p.luid, luid)) return &p;
  }
  return nullptr;
}

void SetEnabled(PrivilegeEntry& p, bool enabled) {
  p.attributes = enabled ? (p.attributes | SE_PRIVILEGE_ENABLED) : (p.attributes & ~SE_PRIVILEGE_ENABLED);
}

// Applies the change; changed collects the former state of the privileges that changed; *missing tells whether
// the token lacked one that was listed.
DWORD Adjust(std::vector<PrivilegeEntry>& privileges, bool disableAll, const TOKEN_PRIVILEGES* state,
             std::vector<LUID_AND_ATTRIBUTES>* changed, bool* missing) {
  if (disableAll) {
    for (PrivilegeEntry& p : privileges) {
      if (p.attributes & SE_PRIVILEGE_ENABLED) changed->push_back({p.luid, p.attributes});
      SetEnabled(p, false);
    }
    return ERROR_SUCCESS;
  }
  for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& wanted = state->Privileges[i];
    if (wanted.Attributes & SE_PRIVILEGE_REMOVED) return ERROR_INVALID_PARAMETER;
    PrivilegeEntry* held = Held(privileges, wanted.Luid);
    if (!held) {
      *missing = true;
      continue;
    }
    const bool enable = wanted.Attributes & SE_PRIVILEGE_ENABLED;
    if (enable != bool(held->attributes & SE_PRIVILEGE_ENABLED)) changed->push_back({held->luid, held->attributes});
    SetEnabled(*held, enable);
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
  return Guarded([&]() -> BOOL {
    if (!name || !luid) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsThisComputer(systemName)) return Fail(RPC_S_SERVER_UNAVAILABLE);
    const PrivilegeName* found = FindPrivilegeByName(name);
    if (!found) return Fail(ERROR_NO_SUCH_PRIVILEGE);
    *luid = LUID{found->luid, 0};
    return TRUE;
  });
}

extern "C" BOOL LookupPrivilegeNameW(LPCWSTR systemName, PLUID luid, LPWSTR name, LPDWORD size) {
  return Guarded([&]() -> BOOL {
    if (!luid || !size) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsThisComputer(systemName)) return Fail(RPC_S_SERVER_UNAVAILABLE);
    const PrivilegeName* found = FindPrivilegeByLuid(*luid);
    if (!found) return Fail(ERROR_NO_SUCH_PRIVILEGE);
    const size_t length = std::char_traits<char16_t>::length(found->name);
    if (*size <= length || !name) {
      *size = static_cast<DWORD>(length + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(name, found->name, (length + 1) * sizeof(WCHAR));
    *size = static_cast<DWORD>(length);
    return TRUE;
  });
}

extern "C" BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                                      TOKEN_PRIVILEGES* previousState, LPDWORD returnLength) {
  return Guarded([&]() -> BOOL {
    if (!disableAll && !newState) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<AccessToken> object = ReferenceToken(token, TOKEN_ADJUST_PRIVILEGES);
    if (!object) return FALSE;
    std::vector<LUID_AND_ATTRIBUTES> changed;
    bool missing = false;
    DWORD needed = 0;
    // A previous-state buffer too small for the report leaves the token unchanged.
    const DWORD error = object->UpdatePrivileges([&](std::vector<PrivilegeEntry>& privileges) {
      changed.clear();
      if (DWORD e = Adjust(privileges, disableAll, newState, &changed, &missing)) return e;
      needed = static_cast<DWORD>(sizeof(DWORD) + changed.size() * sizeof(LUID_AND_ATTRIBUTES));
      return previousState && bufferLength < needed ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
    });
    if (previousState && returnLength) *returnLength = needed;
    if (error) return Fail(error);
    if (previousState) {
      previousState->PrivilegeCount = static_cast<DWORD>(changed.size());
      if (!changed.empty()) std::memcpy(previousState->Privileges, changed.data(), changed.size() * sizeof changed[0]);
    }
    SetLastError(missing ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
  });
}

extern "C" BOOL PrivilegeCheck(HANDLE token, PRIVILEGE_SET* required, LPBOOL result) {
  return Guarded([&]() -> BOOL {
    if (!required || !result) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<AccessToken> object = ReferenceToken(token, TOKEN_QUERY);
    if (!object) return FALSE;
    if (object->TokenType() != TokenImpersonation) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
    std::vector<PrivilegeEntry> held = object->Privileges();
    DWORD enabled = 0;
    for (DWORD i = 0; i < required->PrivilegeCount; ++i) {
      LUID_AND_ATTRIBUTES& wanted = required->Privilege[i];
      const PrivilegeEntry* p = Held(held, wanted.Luid);
      const bool on = p && (p->attributes & SE_PRIVILEGE_ENABLED);
      wanted.Attributes = on ? (wanted.Attributes | SE_PRIVILEGE_USED_FOR_ACCESS)
                             : (wanted.Attributes & ~SE_PRIVILEGE_USED_FOR_ACCESS);
      enabled += on;
    }
    const bool all = required->Control & PRIVILEGE_SET_ALL_NECESSARY;
    *result = (all ? enabled == required->PrivilegeCount : enabled > 0) ? TRUE : FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}
