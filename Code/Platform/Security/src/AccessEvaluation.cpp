#include "AccessEvaluation.h"

#include <Security/Access.h>

namespace cvsec {

namespace {

constexpr DWORD kOwnerRights = READ_CONTROL | WRITE_DAC;

DWORD Mapped(DWORD mask, const GENERIC_MAPPING& mapping) {
  GENERIC_MAPPING copy = mapping;
  MapGenericMask(&mask, &copy);
  return mask;
}

// Calls visit(type, mask) for every ACE of the DACL that applies to the token, in order.
template <typename Visit>
void ApplicableAces(const BYTE* dacl, const AccessToken& token, const GENERIC_MAPPING& mapping, Visit visit) {
  const BYTE* ace = dacl + sizeof(ACL);
  for (unsigned i = 0, count = ReadWord(dacl + 4); i < count; ++i, ace += ReadWord(ace + 2)) {
    const BYTE type = ace[0];
    if (type > ACCESS_DENIED_ACE_TYPE || (ace[1] & INHERIT_ONLY_ACE)) continue;
    if (!token.HasEnabledSid(ace + 8)) continue;
    if (!visit(type, Mapped(ReadDword(ace + 4), mapping))) return;
  }
}

AccessResult Maximum(const BYTE* dacl, const AccessToken& token, DWORD wanted, DWORD ownerRights,
                     const GENERIC_MAPPING& mapping) {
  DWORD granted = ownerRights;
  DWORD denied = 0;
  ApplicableAces(dacl, token, mapping, [&](BYTE type, DWORD mask) {
    if (type == ACCESS_ALLOWED_ACE_TYPE) {
      granted |= mask & ~denied;
    } else {
      denied |= mask & ~granted;
    }
    return true;
  });
  granted &= ~ACCESS_SYSTEM_SECURITY;
  const bool allowed = granted != 0 && (wanted & ~granted) == 0;
  return AccessResult{allowed ? granted : 0, allowed};
}

AccessResult Desired(const BYTE* dacl, const AccessToken& token, DWORD wanted, DWORD ownerRights,
                     const GENERIC_MAPPING& mapping) {
  DWORD remaining = wanted & ~ownerRights;
  bool denied = false;
  ApplicableAces(dacl, token, mapping, [&](BYTE type, DWORD mask) {
    if (remaining == 0) return false;
    if (type == ACCESS_DENIED_ACE_TYPE && (mask & remaining)) {
      denied = true;
      return false;
    }
    if (type == ACCESS_ALLOWED_ACE_TYPE) remaining &= ~mask;
    return true;
  });
  const bool allowed = !denied && remaining == 0 && wanted != 0;
  return AccessResult{allowed ? wanted : 0, allowed};
}

}  // namespace

AccessResult EvaluateAccess(const DescriptorParts& sd, const AccessToken& token, DWORD desired,
                            const GENERIC_MAPPING& mapping) {
  const bool maximum = desired & MAXIMUM_ALLOWED;
  const DWORD wanted = Mapped(desired & ~MAXIMUM_ALLOWED, mapping);
  if (!sd.dacl) {  // no DACL: everything
    const DWORD all = maximum ? (Mapped(GENERIC_ALL, mapping) | wanted) : wanted;
    return AccessResult{all, all != 0};
  }
  const DWORD ownerRights = sd.owner && token.HasEnabledSid(sd.owner) ? kOwnerRights : 0;
  if (maximum) return Maximum(sd.dacl, token, wanted, ownerRights, mapping);
  return Desired(sd.dacl, token, wanted, ownerRights & wanted, mapping);
}

}  // namespace cvsec
