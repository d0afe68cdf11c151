// Bounded reading of descriptors, ACLs and SIDs. Every reader gets the number of bytes it may touch (kUnbounded
// when the caller's API carries no length and the structure's own sizes are trusted) and refuses, without
// reading past it, anything whose parts would run outside.
#pragma once

#include "SidBytes.h"

#include <Security/SecurityDescriptor.h>

#include <cstdint>
#include <optional>

namespace cvsec {

constexpr size_t kUnbounded = SIZE_MAX;

// The parts of a descriptor, wherever they are (pointers into the caller's memory; null = absent).
struct DescriptorParts {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  const BYTE* owner = nullptr;
  const BYTE* group = nullptr;
  const BYTE* sacl = nullptr;  // only when SE_SACL_PRESENT
  const BYTE* dacl = nullptr;  // only when SE_DACL_PRESENT (a present null DACL grants everything)
};

// The length of a valid SID within available bytes, or 0.
size_t ValidSidLength(const void* sid, size_t available);
// ACL header and every ACE inside min(AclSize, available); ACEs of the allow, deny and audit kinds hold a SID.
bool ValidAcl(const void* acl, size_t available);
// Bytes up to the end of the last ACE (the header alone for none). The ACL must be valid.
size_t AclBytesInUse(const void* acl);
// Either form; length bounds a self-relative descriptor (kUnbounded when unknown).
std::optional<DescriptorParts> ReadDescriptor(const void* sd, size_t length);
// The self-relative form of parts (SACL, DACL, owner, group after the header, as the platform orders them).
std::vector<BYTE> SelfRelativeOf(const DescriptorParts& parts);

// Reading unaligned little-endian fields.
inline WORD ReadWord(const void* p) {
  const auto* b = static_cast<const BYTE*>(p);
  return static_cast<WORD>(b[0] | b[1] << 8);
}
inline DWORD ReadDword(const void* p) {
  const auto* b = static_cast<const BYTE*>(p);
  return DWORD{b[0]} | DWORD{b[1]} << 8 | DWORD{b[2]} << 16 | DWORD{b[3]} << 24;
}

}  // namespace cvsec
