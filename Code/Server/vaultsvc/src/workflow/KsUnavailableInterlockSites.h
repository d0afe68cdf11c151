// KsUnavailableInterlockSites: the interlock sites of an object whose folders, projects and repository queries
// the vault server cannot reach yet. Every look-up fails with KSEDM_E_FUNCTIONNOTSUPPORTED, so an interlock is
// never taken as passed (nor given its default result) for a check that was not made.
#pragma once

#include "edm/KsEdmCodes.h"
#include "workflow/KsInterlockSites.h"

namespace edm {

class KsUnavailableInterlockSites final : public KsInterlockSites {
 public:
  HRESULT ResolveScope(LONG, ComPtr<IUnknown>&) override { return KSEDM_E_FUNCTIONNOTSUPPORTED; }
  HRESULT FindInterlock(IUnknown*, const OLECHAR*, ComPtr<IKSWorkflowInterlock>&) override {
    return KSEDM_E_FUNCTIONNOTSUPPORTED;
  }
  HRESULT SourceObjects(IUnknown*, LONG, ComPtr<IUnknown>&, LONG&) override { return KSEDM_E_FUNCTIONNOTSUPPORTED; }
  HRESULT RestrictToTypes(IKSWorkflowInterlock*, bool, ComPtr<IUnknown>&, LONG&) override {
    return KSEDM_E_FUNCTIONNOTSUPPORTED;
  }
  HRESULT ApplyQuery(IKSWorkflowInterlock*, bool, IUnknown*, ComPtr<IUnknown>&, LONG&) override {
    return KSEDM_E_FUNCTIONNOTSUPPORTED;
  }
  HRESULT Subtract(IUnknown*, IUnknown*, ComPtr<IUnknown>&) override { return KSEDM_E_FUNCTIONNOTSUPPORTED; }
};

}  // namespace edm
