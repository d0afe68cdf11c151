#include "CKSContextItemOwner.h"

#include <new>

HRESULT CKSContextItemOwner::CreateInstance(IKSItem* item, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!item) return E_INVALIDARG;
  CKSContextItemOwner* made = new (std::nothrow) CKSContextItemOwner(item);
  if (!made) return E_OUTOFMEMORY;
  *out = static_cast<IInternalKSObject2*>(made);
  return S_OK;
}

CKSContextItemOwner::CKSContextItemOwner(IKSItem* item) : item_(item) {}

HRESULT CKSContextItemOwner::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IInternalKSObject2) return E_NOINTERFACE;
  *ppv = static_cast<IInternalKSObject2*>(this);
  AddRef();
  return S_OK;
}

ULONG CKSContextItemOwner::AddRef() { return ++refs_; }

ULONG CKSContextItemOwner::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CKSContextItemOwner::GetOwnItem(IKSItem** item) {
  if (!item) return E_POINTER;
  return item_.CopyTo(item);
}
