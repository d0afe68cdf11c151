// _KSLogicExtension: presents an outside logic extension through the library's IKSLogicExtension, passing both
// operations on unchanged. Failures of the extension are taken over into this adapter's error object; an
// exception thrown out of the extension becomes E_FAIL.
#pragma once

#include "CKSExtentBase.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class _KSLogicExtension final : public CKSExtentBase, public IKSLogicExtension {
 public:
  // extension and object: counted (extension may be null: every operation then fails with E_UNEXPECTED).
  _KSLogicExtension(IKSLogicExtension* extension, IUnknown* object, const OLECHAR* name);

  KS_FORWARD_TO_CKSBASE

  // IKSLogicExtension
  HRESULT Initialize(IDispatch* host, IDispatch* typedObject) override;
  HRESULT Terminate() override;

 protected:
  ~_KSLogicExtension() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  template <class Call>
  HRESULT Forward(Call&& call);

  ComPtr<IKSLogicExtension> extension_;
  ComPtr<IUnknown> further_;
};
