// CKSRetention: the part of a document that keeps its retention settings: when its retention expires, whether
// local copies are to be removed, from when access to it is restricted, and who changed these settings last and
// when (property set "KSRetentionControlPropertySet" on the document's object). Clients reach it by asking the
// document for IKSRetentionControl. It lives inside its document: references count on the document, its
// QueryInterface is the document's, and the document ends it with Destroy.
// Threads: the document's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

#include <vaultsvc/KsDocument.h>

namespace edm {

class CKSRetention : public CKSEDMBase, public IKSRetentionControl {
 public:
  // owner: the document (not counted); module: the document's module (may be null).
  CKSRetention(IUnknown* owner, IUnknown* module);
  void Destroy() { delete this; }
  // The part's own face for iid without a reference (null when it has none).
  void* Face(REFIID iid) { return GetInterface(iid); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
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
                 EXCEPINFO* excep, UINT* argErr) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }
  // IPersistKSObject: the part has no class of its own (out cleared, E_NOTIMPL; E_POINTER for null).
  HRESULT GetClassID(BSTR* text) override;

  // IKSRetentionControl (see KsDocument.idl).
  HRESULT put_ExpirationDate(DATE expiration) override;
  HRESULT get_ExpirationDate(DATE* expiration) override;
  HRESULT put_RemoveLocalCopy(VARIANT_BOOL remove) override;
  HRESULT get_RemoveLocalCopy(VARIANT_BOOL* remove) override;
  HRESULT put_RestrictedAccessDate(DATE restricted) override;
  HRESULT get_RestrictedAccessDate(DATE* restricted) override;
  HRESULT get_RetentionModified(DATE* modified) override;
  HRESULT get_RetentionModifiedBy(BSTR* user) override;

  // The settings of a new document: all five cleared (VT_NULL), in the order of the interface.
  HRESULT Initialize();

 protected:
  ~CKSRetention() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT Enter();
  // The section's user and now as the last change of the settings.
  HRESULT StampChange();

  IUnknown* owner_;
};

}  // namespace edm
