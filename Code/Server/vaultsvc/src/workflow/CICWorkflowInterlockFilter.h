// CICWorkflowInterlockFilter: the interlock conditions of one workflow transition, a part of the transition
// (built by it, bound to the transition's own persistent object, deleted with it through Destroy): every
// reference to the filter counts on the transition, and the interfaces the filter has not of its own are the
// transition's. It lists the conditions in their order, makes new ones at a position, and keeps the flag that
// combines their outcomes with OR ("_PET2_LOCAL_ILOCKLOGICALOR" of the transition's property set).
//
// Every operation fails with KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the transition's apartment only.
#pragma once

#include "CKSEDMBase.h"
#include "KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowInterlockFilter final : public CKSEDMBase, public IICWorkflowInterlockFilter {
 public:
  // owner: the transition that embeds the filter (not counted); propertySetId: the transition's property set.
  CICWorkflowInterlockFilter(IUnknown* owner, IUnknown* module, LONG propertySetId);
  // Deletes the filter; only the owner calls it, from its own destruction.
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

  // IICWorkflowInterlockFilter
  HRESULT get_Conditions(IKSTableViewCollection** conditions) override;
  HRESULT NewCondition(BSTR interlockName, LONG location, VARIANT_BOOL defaultResult, LONG position,
                       IICWorkflowInterlockCondition** condition) override;
  HRESULT GetCondition(VARIANT index, IICWorkflowInterlockCondition** condition) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;

  // IPersistKSObject: a filter has no class of its own.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICWorkflowInterlockFilter() override = default;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED); }

  IUnknown* owner_;
};

}  // namespace edm
