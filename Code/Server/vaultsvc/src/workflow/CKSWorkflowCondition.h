// CKSWorkflowCondition: one condition of a workflow transition, a property filter (CKSPropertyFilter) over an
// object of class "KSWorkflowCondition" with a scope, a flag that lets a user who may override conditions (a
// workflow manager, the user who starts the workflow) pass although it fails, and an explanation for users.
// The workflows evaluate only conditions of scope 0; the other scopes are the clients'.
//
// IKSPropertyFilter asked of a condition gives its IKSWorkflowCondition part, which carries the filter's
// operations with the condition's own errors. Every operation fails with KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED
// while unbound. Threads: the object's apartment only.
#pragma once

#include "CKSPropertyFilter.h"

namespace edm {

class CKSWorkflowCondition final : public CKSPropertyFilter, public IKSWorkflowCondition {
 public:
  explicit CKSWorkflowCondition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound condition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkflowCondition** out);
  // A new condition bound to newObject, named among transition's conditions (a taken name gives
  // KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS, no name a generated one). Not linked below transition. A failure is
  // copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* transition,
                           const OLECHAR* name, IKSWorkflowCondition** out);

  // IKSPropertyFilter, as the filter's with the condition's errors.
  HRESULT get_Name(BSTR* name) override { return CKSPropertyFilter::get_Name(name); }
  HRESULT get_DisplayName(BSTR* name) override { return CKSPropertyFilter::get_DisplayName(name); }
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT putref_PropertyDef(IDispatch* def) override;
  HRESULT get_Operator(LONG* code) override { return CKSPropertyFilter::get_Operator(code); }
  HRESULT put_Operator(LONG code) override;
  HRESULT get_Value(VARIANT* value) override;
  HRESULT put_Value(VARIANT value) override;
  HRESULT get_ID(BSTR* id) override { return CKSPropertyFilter::get_ID(id); }

  // IKSWorkflowCondition
  HRESULT get_Scope(LONG* scope) override;
  HRESULT put_Scope(LONG scope) override;
  HRESULT get_CanBeOverridden(VARIANT_BOOL* value) override;
  HRESULT put_CanBeOverridden(VARIANT_BOOL value) override;
  HRESULT get_Explanation(BSTR* text) override;
  HRESULT put_Explanation(BSTR text) override;

 protected:
  ~CKSWorkflowCondition() override = default;
  void* GetInterface(REFIID iid) override;
};

}  // namespace edm
