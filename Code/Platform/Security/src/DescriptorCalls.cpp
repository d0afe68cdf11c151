// The platform's security-descriptor calls over DescriptorLayout.
#include "DescriptorLayout.h"
#include "SecurityCalls.h"

#include <algorithm>
#include <cstring>

using namespace cvsec;

static_assert(sizeof(SECURITY_DESCRIPTOR) == 40 && sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20, "x64 layout");
static_assert(sizeof(ACL) == 8 && sizeof(ACCESS_ALLOWED_ACE) == 12, "binary layout");

namespace {

bool IsSelfRelative(PSECURITY_DESCRIPTOR sd) { return static_cast<SECURITY_DESCRIPTOR*>(sd)->Control & SE_SELF_RELATIVE; }

// The parts of a descriptor the caller vouches for; null with ERROR_INVALID_SECURITY_DESCR when unsound.
std::optional<DescriptorParts> Parts(PSECURITY_DESCRIPTOR sd) {
  std::optional<DescriptorParts> parts = ReadDescriptor(sd, kUnbounded);
  if (!parts) SetLastError(ERROR_INVALID_SECURITY_DESCR);
  return parts;
}

// An absolute descriptor the Set calls may change.
SECURITY_DESCRIPTOR* Writable(PSECURITY_DESCRIPTOR sd) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(sd);
  if (!d || d->Revision != SECURITY_DESCRIPTOR_REVISION || (d->Control & SE_SELF_RELATIVE)) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return nullptr;
  }
  return d;
}

void SetFlag(SECURITY_DESCRIPTOR* sd, SECURITY_DESCRIPTOR_CONTROL flag, bool on) {
  sd->Control = on ? (sd->Control | flag) : (sd->Control & ~flag);
}

BOOL GetSid(PSECURITY_DESCRIPTOR sd, bool owner, PSID* sid, LPBOOL defaulted) {
  if (!sid || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  std::optional<DescriptorParts> parts = Parts(sd);
  if (!parts) return FALSE;
  *sid = const_cast<BYTE*>(owner ? parts->owner : parts->group);
  *defaulted = (parts->control & (owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED)) ? TRUE : FALSE;
  return TRUE;
}

BOOL SetSid(PSECURITY_DESCRIPTOR sd, bool owner, PSID sid, BOOL defaulted) {
  SECURITY_DESCRIPTOR* d = Writable(sd);
  if (!d) return FALSE;
  if (sid && !IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  (owner ? d->Owner : d->Group) = sid;
  SetFlag(d, owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED, defaulted);
  return TRUE;
}

size_t PartSize(const BYTE* part, bool acl) {
  if (!part) return 0;
  return acl ? ReadWord(part + 2) : 8 + 4 * size_t{part[1]};
}

DWORD CopyPart(const BYTE* part, size_t size, void* out) {
  if (part) std::memcpy(out, part, size);
  return static_cast<DWORD>(size);
}

}  // namespace

extern "C" BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision) {
  if (!sd) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_REVISION);
  *static_cast<SECURITY_DESCRIPTOR*>(sd) = SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr,
                                                               nullptr, nullptr};
  return TRUE;
}

extern "C" BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd) { return Parts(sd) ? TRUE : FALSE; }

extern "C" BOOLEAN RtlValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, ULONG length,
                                                      SECURITY_INFORMATION requiredInformation) {
  if (!sd || length < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || !(ReadWord(static_cast<BYTE*>(sd) + 2) & SE_SELF_RELATIVE)) {
    return 0;
  }
  std::optional<DescriptorParts> parts = ReadDescriptor(sd, length);
  if (!parts) return 0;
  if ((requiredInformation & OWNER_SECURITY_INFORMATION) && !parts->owner) return 0;
  if ((requiredInformation & GROUP_SECURITY_INFORMATION) && !parts->group) return 0;
  return 1;
}

extern "C" DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR sd) {
  std::optional<DescriptorParts> parts = Parts(sd);
  if (!parts) return 0;
  if (!IsSelfRelative(sd)) return static_cast<DWORD>(SelfRelativeOf(*parts).size());
  const BYTE* base = static_cast<const BYTE*>(sd);
  size_t end = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
  for (auto [part, acl] : {std::pair{parts->owner, false}, {parts->group, false}, {parts->sacl, true},
                           {parts->dacl, true}}) {
    if (part) end = std::max(end, static_cast<size_t>(part - base) + PartSize(part, acl));
  }
  return static_cast<DWORD>(end);
}

extern "C" BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR sd, SECURITY_DESCRIPTOR_CONTROL* control,
                                             LPDWORD revision) {
  if (!sd || !control || !revision) return Fail(ERROR_INVALID_PARAMETER);
  const auto* d = static_cast<const SECURITY_DESCRIPTOR*>(sd);
  *revision = d->Revision;
  *control = d->Control;
  return d->Revision == SECURITY_DESCRIPTOR_REVISION ? TRUE : Fail(ERROR_INVALID_SECURITY_DESCR);
}

extern "C" BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR sd, SECURITY_DESCRIPTOR_CONTROL mask,
                                             SECURITY_DESCRIPTOR_CONTROL bits) {
  constexpr SECURITY_DESCRIPTOR_CONTROL kSettable = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED | SE_OWNER_DEFAULTED |
                                                     SE_GROUP_DEFAULTED | SE_DACL_DEFAULTED | SE_SACL_DEFAULTED;
  if (!sd) return Fail(ERROR_INVALID_PARAMETER);
  if ((mask | bits) & ~kSettable) return Fail(ERROR_INVALID_PARAMETER);
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(sd);
  d->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((d->Control & ~mask) | (bits & mask));
  return TRUE;
}

extern "C" BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, LPBOOL defaulted) {
  return GetSid(sd, true, owner, defaulted);
}
extern "C" BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID owner, BOOL defaulted) {
  return SetSid(sd, true, owner, defaulted);
}
extern "C" BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID* group, LPBOOL defaulted) {
  return GetSid(sd, false, group, defaulted);
}
extern "C" BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID group, BOOL defaulted) {
  return SetSid(sd, false, group, defaulted);
}

extern "C" BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  if (!present || !dacl || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  std::optional<DescriptorParts> parts = Parts(sd);
  if (!parts) return FALSE;
  *present = (parts->control & SE_DACL_PRESENT) ? TRUE : FALSE;
  *dacl = reinterpret_cast<PACL>(const_cast<BYTE*>(parts->dacl));
  *defaulted = (parts->control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

extern "C" BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR* d = Writable(sd);
  if (!d) return FALSE;
  if (present && dacl && !IsValidAcl(dacl)) return FALSE;
  d->Dacl = present ? dacl : nullptr;
  SetFlag(d, SE_DACL_PRESENT, present);
  SetFlag(d, SE_DACL_DEFAULTED, present && defaulted);
  return TRUE;
}

extern "C" BOOL MakeAbsoluteSD(PSECURITY_DESCRIPTOR selfRelative, PSECURITY_DESCRIPTOR absolute,
                               LPDWORD absoluteSize, PACL dacl, LPDWORD daclSize, PACL sacl, LPDWORD saclSize,
                               PSID owner, LPDWORD ownerSize, PSID primaryGroup, LPDWORD primaryGroupSize) {
  if (!selfRelative || !absoluteSize || !daclSize || !saclSize || !ownerSize || !primaryGroupSize) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::optional<DescriptorParts> parts = Parts(selfRelative);
  if (!parts) return FALSE;
  if (!IsSelfRelative(selfRelative)) return Fail(ERROR_BAD_DESCRIPTOR_FORMAT);
  const size_t need[] = {sizeof(SECURITY_DESCRIPTOR), PartSize(parts->dacl, true), PartSize(parts->sacl, true),
                         PartSize(parts->owner, false), PartSize(parts->group, false)};
  DWORD* const sizes[] = {absoluteSize, daclSize, saclSize, ownerSize, primaryGroupSize};
  void* const buffers[] = {absolute, dacl, sacl, owner, primaryGroup};
  bool fits = true;
  for (int i = 0; i < 5; ++i) fits = fits && *sizes[i] >= need[i] && (need[i] == 0 || buffers[i]);
  for (int i = 0; i < 5; ++i) *sizes[i] = static_cast<DWORD>(need[i]);
  if (!fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
  SECURITY_DESCRIPTOR out{SECURITY_DESCRIPTOR_REVISION, 0,
                          static_cast<SECURITY_DESCRIPTOR_CONTROL>(parts->control & ~SE_SELF_RELATIVE), nullptr,
                          nullptr, nullptr, nullptr};
  if (CopyPart(parts->dacl, need[1], dacl)) out.Dacl = dacl;
  if (CopyPart(parts->sacl, need[2], sacl)) out.Sacl = sacl;
  if (CopyPart(parts->owner, need[3], owner)) out.Owner = owner;
  if (CopyPart(parts->group, need[4], primaryGroup)) out.Group = primaryGroup;
  std::memcpy(absolute, &out, sizeof out);
  return TRUE;
}

extern "C" BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, LPDWORD length) {
  return Guarded([&]() -> BOOL {
    if (!absolute || !length) return Fail(ERROR_INVALID_PARAMETER);
    std::optional<DescriptorParts> parts = Parts(absolute);
    if (!parts) return FALSE;
    if (IsSelfRelative(absolute)) return Fail(ERROR_BAD_DESCRIPTOR_FORMAT);
    const std::vector<BYTE> bytes = SelfRelativeOf(*parts);
    const bool fits = *length >= bytes.size() && selfRelative;
    *length = static_cast<DWORD>(bytes.size());
    if (!fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(selfRelative, bytes.data(), bytes.size());
    return TRUE;
  });
}
