// CKSWorkflowPart: the common ground of the lists that a workflow state or transition embeds (its property
// assignments, its interlock conditions). Such a part is built by its owner, bound to the owner's own persistent
// object and deleted with it through Destroy: every reference to the part counts on the owner, and the part
// answers its dispatch calls by its own type information. It has no class of its own (GetClassID: E_NOTIMPL).
// The class deriving from it gives its interface Face, its property set and its "not initialized" error.
//
// Threads: the owner's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

namespace edm {

template <class Face>
class CKSWorkflowPart : public CKSEDMBase, public Face {
 public:
  // Deletes the part; only the owner calls it, from its own destruction.
  void Destroy() { delete this; }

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

  // IPersistKSObject: a part has no class of its own.
  HRESULT GetClassID(BSTR* text) override {
    if (!text) return Error().Raise(E_POINTER);
    *text = nullptr;
    return Error().Raise(E_NOTIMPL);
  }

 protected:
  // owner: the object that embeds the part (not counted: the part lives inside it); module: the owner's module;
  // propertySetId: the part's property set (0: none); notInitialized: the error of every call while unbound.
  CKSWorkflowPart(IUnknown* owner, IUnknown* module, LONG propertySetId, HRESULT notInitialized)
      : CKSEDMBase(propertySetId, module), owner_(owner), notInitialized_(notInitialized) {}
  ~CKSWorkflowPart() override = default;

  IUnknown* Owner() const { return owner_; }
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(notInitialized_); }
  // The error NotBound raises (for KsCheckConfigurationWrite).
  HRESULT NotBoundError() const { return notInitialized_; }

 private:
  IUnknown* owner_;
  HRESULT notInitialized_;
};

}  // namespace edm
