#include "DescriptorLayout.h"

#include <cstring>

namespace cvsec {

namespace {

constexpr size_t kRelativeHeader = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
constexpr size_t kAceHeader = sizeof(ACE_HEADER);

bool HoldsSid(BYTE aceType) { return aceType <= SYSTEM_AUDIT_ACE_TYPE; }

// A part at offset inside [0, length); 0 is absent. The part's own check bounds the rest.
bool PartAt(const BYTE* base, size_t length, DWORD offset, const BYTE** part) {
  *part = nullptr;
  if (offset == 0) return true;
  if (offset < kRelativeHeader || offset >= length) return false;
  *part = base + offset;
  return true;
}

size_t Remaining(const BYTE* base, size_t length, const BYTE* part) {
  return length == kUnbounded ? kUnbounded : length - static_cast<size_t>(part - base);
}

std::optional<DescriptorParts> ReadRelative(const BYTE* base, size_t length) {
  if (length < kRelativeHeader) return std::nullopt;
  DescriptorParts parts;
  parts.control = ReadWord(base + 2);
  const BYTE* sacl = nullptr;
  const BYTE* dacl = nullptr;
  if (!PartAt(base, length, ReadDword(base + 4), &parts.owner) ||
      !PartAt(base, length, ReadDword(base + 8), &parts.group) || !PartAt(base, length, ReadDword(base + 12), &sacl) ||
      !PartAt(base, length, ReadDword(base + 16), &dacl)) {
    return std::nullopt;
  }
  if (parts.control & SE_SACL_PRESENT) parts.sacl = sacl;
  if (parts.control & SE_DACL_PRESENT) parts.dacl = dacl;
  for (const BYTE* sid : {parts.owner, parts.group}) {
    if (sid && !ValidSidLength(sid, Remaining(base, length, sid))) return std::nullopt;
  }
  for (const BYTE* acl : {parts.sacl, parts.dacl}) {
    if (acl && !ValidAcl(acl, Remaining(base, length, acl))) return std::nullopt;
  }
  return parts;
}

std::optional<DescriptorParts> ReadAbsolute(const SECURITY_DESCRIPTOR* sd) {
  DescriptorParts parts;
  parts.control = sd->Control;
  parts.owner = static_cast<const BYTE*>(sd->Owner);
  parts.group = static_cast<const BYTE*>(sd->Group);
  if (parts.control & SE_SACL_PRESENT) parts.sacl = reinterpret_cast<const BYTE*>(sd->Sacl);
  if (parts.control & SE_DACL_PRESENT) parts.dacl = reinterpret_cast<const BYTE*>(sd->Dacl);
  for (const BYTE* sid : {parts.owner, parts.group}) {
    if (sid && !ValidSidLength(sid, kUnbounded)) return std::nullopt;
  }
  for (const BYTE* acl : {parts.sacl, parts.dacl}) {
    if (acl && !ValidAcl(acl, kUnbounded)) return std::nullopt;
  }
  return parts;
}

size_t AclSize(const BYTE* acl) { return acl ? ReadWord(acl + 2) : 0; }

size_t SidSize(const BYTE* sid) { return sid ? 8 + 4 * size_t{sid[1]} : 0; }

}  // namespace

size_t ValidSidLength(const void* sid, size_t available) {
  const auto* p = static_cast<const BYTE*>(sid);
  if (!p || available < 8 || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES) return 0;
  const size_t length = 8 + 4 * size_t{p[1]};
  return length <= available ? length : 0;
}

bool ValidAcl(const void* acl, size_t available) {
  const auto* p = static_cast<const BYTE*>(acl);
  if (!p || available < sizeof(ACL)) return false;
  const size_t size = ReadWord(p + 2);
  if (p[0] < ACL_REVISION || p[0] > ACL_REVISION_DS || size < sizeof(ACL) || size > available || size % 4) {
    return false;
  }
  size_t position = sizeof(ACL);
  for (unsigned i = 0, count = ReadWord(p + 4); i < count; ++i) {
    if (size - position < kAceHeader) return false;
    const BYTE* ace = p + position;
    const size_t aceSize = ReadWord(ace + 2);
    if (aceSize < kAceHeader || aceSize % 4 || aceSize > size - position) return false;
    if (HoldsSid(ace[0]) && (aceSize < 8 + 8 || !ValidSidLength(ace + 8, aceSize - 8))) return false;
    position += aceSize;
  }
  return true;
}

size_t AclBytesInUse(const void* acl) {
  const auto* p = static_cast<const BYTE*>(acl);
  size_t position = sizeof(ACL);
  for (unsigned i = 0, count = ReadWord(p + 4); i < count; ++i) position += ReadWord(p + position + 2);
  return position;
}

std::optional<DescriptorParts> ReadDescriptor(const void* sd, size_t length) {
  const auto* p = static_cast<const BYTE*>(sd);
  if (!p || length < 4 || p[0] != SECURITY_DESCRIPTOR_REVISION) return std::nullopt;
  if (ReadWord(p + 2) & SE_SELF_RELATIVE) return ReadRelative(p, length);
  if (length < sizeof(SECURITY_DESCRIPTOR)) return std::nullopt;
  return ReadAbsolute(static_cast<const SECURITY_DESCRIPTOR*>(sd));
}

std::vector<BYTE> SelfRelativeOf(const DescriptorParts& parts) {
  std::vector<BYTE> out(kRelativeHeader, 0);
  out[0] = SECURITY_DESCRIPTOR_REVISION;
  const WORD control = parts.control | SE_SELF_RELATIVE;
  std::memcpy(&out[2], &control, 2);
  auto append = [&](const BYTE* part, size_t size, size_t slot) {
    if (!part) return;
    const DWORD offset = static_cast<DWORD>(out.size());
    std::memcpy(&out[slot], &offset, 4);
    out.insert(out.end(), part, part + size);
  };
  append(parts.sacl, AclSize(parts.sacl), 12);
  append(parts.dacl, AclSize(parts.dacl), 16);
  append(parts.owner, SidSize(parts.owner), 4);
  append(parts.group, SidSize(parts.group), 8);
  return out;
}

}  // namespace cvsec
