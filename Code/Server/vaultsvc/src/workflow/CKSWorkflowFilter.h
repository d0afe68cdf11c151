// CKSWorkflowFilter: the conditions part that workflow transitions (and project workflow transitions) share: the
// transition's workflow conditions (CKSWorkflowCondition) and the flag that combines them with OR. Never made on
// its own; the class deriving from it gives its property set and its "not initialized" error.
//
// Threads: the object's apartment only.
#pragma once

#include "CKSEDMBase.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSWorkflowFilter : public CKSEDMBase, public IKSWorkflowFilter {
 public:
  // IKSWorkflowFilter
  HRESULT get_Conditions(IKSTableViewCollection** conditions) override;
  HRESULT NewCondition(BSTR name, IKSWorkflowCondition** condition) override;
  HRESULT GetCondition(BSTR id, IKSWorkflowCondition** condition) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;

 protected:
  CKSWorkflowFilter(HRESULT notInitialized, IUnknown* module, LONG propertySetId)
      : CKSEDMBase(propertySetId, module), notInitialized_(notInitialized) {}
  ~CKSWorkflowFilter() override = default;

  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(notInitialized_); }

 private:
  HRESULT notInitialized_;
};

}  // namespace edm
