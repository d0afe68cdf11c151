// CICWorkflowPropAssignments: the list of the property assignments of one workflow state or transition. It is a
// part of its owner: the owner makes it, binds it to the owner's own persistent object and deletes it with
// itself (Destroy); every reference to the list counts on the owner, and every interface the list has not of its
// own is the owner's. It watches the owner's live assignment collection so that one property is not assigned
// twice under the owner.
//
// Every operation fails with KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the owner's apartment only.
#pragma once

#include "CKSEDMBase.h"
#include "KsEdmCodes.h"

#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowPropAssignments final : public CKSEDMBase,
                                         public IICWorkflowPropAssignments,
                                         public IKSEventSinkHost {
 public:
  // owner: the object that embeds the list (not counted: the list lives inside it); module: the owner's module.
  CICWorkflowPropAssignments(IUnknown* owner, IUnknown* module);
  // Deletes the list; only the owner calls it, from its own destruction.
  void Destroy() { delete this; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSBase::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CKSBase::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, exception, argError);
  }

  // IICWorkflowPropAssignments
  HRESULT get_Assignments(IKSTableViewCollection** assignments) override;
  HRESULT NewAssignment(IDispatch* def, VARIANT* value, BSTR name, IICPropertyAssignment** assignment) override;
  HRESULT GetAssignment(BSTR id, IICPropertyAssignment** assignment) override;

  // IKSEventSinkHost: only an add is checked (a property already assigned under the owner is refused); removing
  // is never refused; the other events are taken without effect.
  HRESULT DetachSink(LONG) override { return S_OK; }
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG, LONG, REFIID, IUnknown*) override { return S_OK; }
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return S_OK; }
  HRESULT AfterAdd(LONG, VARIANT*, LONG) override { return E_NOTIMPL; }
  HRESULT AfterRemove(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT ItemMoved(LONG, VARIANT*, LONG, VARIANT*) override { return S_OK; }

  // IPersistKSObject: a list has no class of its own.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICWorkflowPropAssignments() override = default;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED); }

  IUnknown* owner_;
};

}  // namespace edm
