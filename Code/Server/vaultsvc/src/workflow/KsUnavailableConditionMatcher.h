// KsUnavailableConditionMatcher: the matcher of an object whose repository queries the vault server cannot run
// yet. It fails with KSEDM_E_FUNCTIONNOTSUPPORTED, so conditions that were not checked never make a transition
// available.
#pragma once

#include "KsConditionMatcher.h"
#include "edm/KsEdmCodes.h"

namespace edm {

class KsUnavailableConditionMatcher final : public KsConditionMatcher {
 public:
  HRESULT Matches(bool, const std::vector<ComPtr<IKSWorkflowCondition>>&, bool* matches) override {
    if (matches) *matches = false;
    return KSEDM_E_FUNCTIONNOTSUPPORTED;
  }
};

}  // namespace edm
