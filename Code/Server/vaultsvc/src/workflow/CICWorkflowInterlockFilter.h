// CICWorkflowInterlockFilter: the interlock conditions of one workflow transition, a part of the transition
// (built by it, bound to the transition's own persistent object, deleted with it through Destroy): every
// reference to the filter counts on the transition, and the interfaces the filter has not of its own are the
// transition's. It lists the conditions in their order, makes new ones at a position, and keeps the flag that
// combines their outcomes with OR ("_PET2_LOCAL_ILOCKLOGICALOR" of the transition's property set).
//
// Every operation fails with KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the transition's apartment only.
#pragma once

#include "workflow/CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowInterlockFilter final : public CKSWorkflowPart<IICWorkflowInterlockFilter> {
 public:
  // owner: the transition that embeds the filter (not counted); propertySetId: the transition's property set.
  CICWorkflowInterlockFilter(IUnknown* owner, IUnknown* module, LONG propertySetId);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IICWorkflowInterlockFilter
  HRESULT get_Conditions(IKSTableViewCollection** conditions) override;
  HRESULT NewCondition(BSTR interlockName, LONG location, VARIANT_BOOL defaultResult, LONG position,
                       IICWorkflowInterlockCondition** condition) override;
  HRESULT GetCondition(VARIANT index, IICWorkflowInterlockCondition** condition) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;

 protected:
  ~CICWorkflowInterlockFilter() override = default;
};

}  // namespace edm
