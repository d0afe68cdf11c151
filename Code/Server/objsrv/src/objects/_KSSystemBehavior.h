// _KSSystemBehavior: presents an outside behaviour object through IKSRegisterBehavior. A behaviour that has the
// interface is called through it; one that offers only IDispatch is called late-bound by the member name
// "RegisterSystemBehaviors" with the section's automation interface as its one VT_DISPATCH argument.
// Exceptions thrown out of the behaviour become E_FAIL.
#pragma once

#include "CKSDispatchDriver.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class _KSSystemBehavior final : public CKSDispatchDriver, public IKSRegisterBehavior {
 public:
  // target: the caller's reference is taken over (owned).
  explicit _KSSystemBehavior(IDispatch* target);

  KS_FORWARD_TO_CKSBASE

  // An adapter that owns target (a new reference is taken on it); *out is its IKSRegisterBehavior with the
  // caller's reference. E_INVALIDARG for null arguments, E_OUTOFMEMORY.
  static HRESULT CreateInstance(IDispatch* target, IKSRegisterBehavior** out);

  // IKSRegisterBehavior
  HRESULT RegisterSystemBehaviors(IDispatch* section) override;

 protected:
  ~_KSSystemBehavior() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT QueryBehavior();

  ComPtr<IKSRegisterBehavior> behavior_;
  bool asked_ = false;
};
