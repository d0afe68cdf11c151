// The rules of AccessCheck over a descriptor that passed ReadDescriptor and a token (see Security/Access.h).
#pragma once

#include "AccessToken.h"
#include "DescriptorLayout.h"

namespace cvsec {

struct AccessResult {
  DWORD granted = 0;
  bool allowed = false;
};

AccessResult EvaluateAccess(const DescriptorParts& sd, const AccessToken& token, DWORD desired,
                            const GENERIC_MAPPING& mapping);

}  // namespace cvsec
