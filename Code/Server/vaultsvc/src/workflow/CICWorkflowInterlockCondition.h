// CICWorkflowInterlockCondition: one interlock condition of a workflow transition, over an object of class
// "ICWorkflowInterlockCondition" below the transition: the name of the interlock it applies (resolved when it is
// evaluated), where the evaluator looks for that interlock, and the result that counts when the interlock cannot
// be found or evaluated. A transition's conditions form an ordered list (CICWorkflowInterlockFilter).
//
// Every operation fails with KSEDM_E_WFINTERLOCKCONDITIONNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the object's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowInterlockCondition final : public CKSEDMBase, public IICWorkflowInterlockCondition {
 public:
  explicit CICWorkflowInterlockCondition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound condition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICWorkflowInterlockCondition** out);
  // A new condition bound to newObject with a generated name among transition's conditions and the given
  // settings. Not linked below transition. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* transition,
                           const OLECHAR* interlockName, LONG location, VARIANT_BOOL defaultResult,
                           IICWorkflowInterlockCondition** out);
  // Whether the evaluator knows the location.
  static bool IsValidLocation(LONG location) { return location >= 0 && location <= 2; }

  // IICWorkflowInterlockCondition
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_InterlockLocation(LONG* location) override;
  HRESULT put_InterlockLocation(LONG location) override;
  HRESULT get_InterlockName(BSTR* name) override;
  HRESULT put_InterlockName(BSTR name) override;
  HRESULT get_DefaultResult(VARIANT_BOOL* result) override;
  HRESULT put_DefaultResult(VARIANT_BOOL result) override;
  HRESULT get_NextCondition(IICWorkflowInterlockCondition** next) override;
  HRESULT get_Index(LONG* index) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICWorkflowInterlockCondition() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFINTERLOCKCONDITIONNOTINITIALIZED); }
};

}  // namespace edm
