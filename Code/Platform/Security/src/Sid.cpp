// The SID functions of the platform over the binary layout. Memory handed out: AllocateAndInitializeSid's with
// LocalAlloc (FreeSid releases it), the text conversions' with LocalAlloc (the caller's LocalFree).
#include "SidBytes.h"
#include "WellKnownAccounts.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>

#include <cstddef>
#include <cstring>
#include <string>

using namespace cvsec;

static_assert(sizeof(SID) == 12 && offsetof(SID, SubAuthority) == 8, "binary layout");

namespace {
const BYTE* Bytes(PSID sid) { return static_cast<const BYTE*>(sid); }

bool Valid(PSID sid) { return sid && Bytes(sid)[0] == SID_REVISION && Bytes(sid)[1] <= SID_MAX_SUB_AUTHORITIES; }

DWORD Length(PSID sid) { return 8 + 4 * DWORD{Bytes(sid)[1]}; }

template <typename T>
T* LocalCopy(const void* data, size_t bytes) {
  void* mem = LocalAlloc(LMEM_FIXED, bytes);
  if (mem) std::memcpy(mem, data, bytes);
  return static_cast<T*>(mem);
}
}  // namespace

extern "C" BOOL IsValidSid(PSID sid) { return Valid(sid) ? TRUE : FALSE; }

extern "C" DWORD GetLengthSid(PSID sid) { return Valid(sid) ? Length(sid) : 0; }

extern "C" DWORD GetSidLengthRequired(UCHAR subAuthorityCount) { return 8 + 4 * DWORD{subAuthorityCount}; }

extern "C" BOOL EqualSid(PSID a, PSID b) {
  if (!Valid(a) || !Valid(b)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return Length(a) == Length(b) && std::memcmp(a, b, Length(a)) == 0 ? TRUE : FALSE;
}

extern "C" BOOL CopySid(DWORD destinationLength, PSID destination, PSID source) {
  if (!Valid(source) || !destination) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (destinationLength < Length(source)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memmove(destination, source, Length(source));
  return TRUE;
}

extern "C" BOOL InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount) {
  if (!sid || !authority || subAuthorityCount > SID_MAX_SUB_AUTHORITIES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* s = static_cast<SID*>(sid);
  s->Revision = SID_REVISION;
  s->SubAuthorityCount = subAuthorityCount;
  s->IdentifierAuthority = *authority;
  std::memset(static_cast<BYTE*>(sid) + 8, 0, 4 * size_t{subAuthorityCount});
  return TRUE;
}

extern "C" BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD s0,
                                         DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7,
                                         PSID* sid) {
  if (!sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *sid = nullptr;
  if (!authority || subAuthorityCount == 0 || subAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t value = 0;
  for (BYTE b : authority->Value) value = (value << 8) | b;
  const DWORD all[] = {s0, s1, s2, s3, s4, s5, s6, s7};
  const SidBytes bytes = MakeSid(value, std::vector<uint32_t>(all, all + subAuthorityCount));
  *sid = LocalCopy<void>(bytes.data(), bytes.size());
  if (!*sid) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

extern "C" PVOID FreeSid(PSID sid) {
  LocalFree(sid);
  return nullptr;
}

// The accessors clear the last error on success, as the platform's do (callers test it after them).
extern "C" PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID sid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID*>(sid)->IdentifierAuthority;
}

extern "C" UCHAR* GetSidSubAuthorityCount(PSID sid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID*>(sid)->SubAuthorityCount;
}

// The platform does not check the index either; the result points into the caller's SID.
extern "C" PDWORD GetSidSubAuthority(PSID sid, DWORD index) {
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<PDWORD>(static_cast<BYTE*>(sid) + 8 + 4 * size_t{index});
}

extern "C" BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) {
  if (!Valid(sid) || !text) {
    SetLastError(!text ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SID);
    return FALSE;
  }
  const std::u16string value = SidText(sid);
  *text = LocalCopy<WCHAR>(value.c_str(), (value.size() + 1) * sizeof(WCHAR));
  if (!*text) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) {
  if (!text || !sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *sid = nullptr;
  std::optional<SidBytes> bytes = ParseSidText(text);
  if (!bytes) {
    if (const WellKnownAccount* known = FindWellKnownByAlias(text)) bytes = ParseSidText(known->sid);
  }
  if (!bytes) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  *sid = LocalCopy<void>(bytes->data(), bytes->size());
  if (!*sid) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}
