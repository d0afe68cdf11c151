// The platform's ACL calls over DescriptorLayout.
#include "DescriptorLayout.h"
#include "SecurityCalls.h"

#include <cstring>

using namespace cvsec;

namespace {

BOOL AddAce(PACL acl, DWORD revision, BYTE type, DWORD flags, ACCESS_MASK mask, PSID sid) {
  if (!acl || !ValidAcl(acl, kUnbounded)) return Fail(ERROR_INVALID_ACL);
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return Fail(ERROR_INVALID_REVISION);
  if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  if (flags & ~DWORD{0x1F}) return Fail(ERROR_INVALID_FLAGS);
  const size_t used = AclBytesInUse(acl);
  const size_t aceSize = 8 + GetLengthSid(sid);
  if (acl->AclSize - used < aceSize || acl->AceCount == 0xFFFF) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* ace = reinterpret_cast<BYTE*>(acl) + used;
  const ACE_HEADER header{type, static_cast<BYTE>(flags), static_cast<WORD>(aceSize)};
  std::memcpy(ace, &header, sizeof header);
  std::memcpy(ace + 4, &mask, sizeof mask);
  std::memcpy(ace + 8, sid, GetLengthSid(sid));
  acl->AceCount++;
  if (acl->AclRevision < revision) acl->AclRevision = static_cast<BYTE>(revision);
  return TRUE;
}

}  // namespace

extern "C" BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (!acl) return Fail(ERROR_INVALID_PARAMETER);
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return Fail(ERROR_INVALID_REVISION);
  if (length < sizeof(ACL) || length > 0xFFFF || length % 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
  *acl = ACL{static_cast<BYTE>(revision), 0, static_cast<WORD>(length), 0, 0};
  return TRUE;
}

extern "C" BOOL IsValidAcl(PACL acl) { return ValidAcl(acl, kUnbounded) ? TRUE : Fail(ERROR_INVALID_ACL); }

extern "C" BOOL GetAclInformation(PACL acl, LPVOID info, DWORD length, ACL_INFORMATION_CLASS infoClass) {
  if (!acl || !ValidAcl(acl, kUnbounded)) return Fail(ERROR_INVALID_ACL);
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  if (infoClass == AclRevisionInformation) {
    if (length < sizeof(ACL_REVISION_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    static_cast<ACL_REVISION_INFORMATION*>(info)->AclRevision = acl->AclRevision;
    return TRUE;
  }
  if (infoClass != AclSizeInformation) return Fail(ERROR_INVALID_PARAMETER);
  if (length < sizeof(ACL_SIZE_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const DWORD used = static_cast<DWORD>(AclBytesInUse(acl));
  *static_cast<ACL_SIZE_INFORMATION*>(info) = ACL_SIZE_INFORMATION{acl->AceCount, used, acl->AclSize - used};
  return TRUE;
}

extern "C" BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, 0, mask, sid);
}
extern "C" BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid) {
  return AddAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid);
}
extern "C" BOOL AddAccessDeniedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddAce(acl, revision, ACCESS_DENIED_ACE_TYPE, 0, mask, sid);
}
extern "C" BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid) {
  return AddAce(acl, revision, ACCESS_DENIED_ACE_TYPE, flags, mask, sid);
}

extern "C" BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) {
  if (!ace) return Fail(ERROR_INVALID_PARAMETER);
  *ace = nullptr;
  if (!acl || !ValidAcl(acl, kUnbounded)) return Fail(ERROR_INVALID_ACL);
  if (index >= acl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
  BYTE* position = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
  for (DWORD i = 0; i < index; ++i) position += ReadWord(position + 2);
  *ace = position;
  return TRUE;
}

extern "C" void MapGenericMask(PDWORD mask, GENERIC_MAPPING* mapping) {
  if (!mask || !mapping) return;
  const DWORD in = *mask;
  DWORD out = in & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (in & GENERIC_READ) out |= mapping->GenericRead;
  if (in & GENERIC_WRITE) out |= mapping->GenericWrite;
  if (in & GENERIC_EXECUTE) out |= mapping->GenericExecute;
  if (in & GENERIC_ALL) out |= mapping->GenericAll;
  *mask = out;
}
