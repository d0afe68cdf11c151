#include "CKSContextItemOwner.h"

#include <Com/VariantValue.h>

#include <new>

namespace {

// Answered only inside the library: the owner itself, for Of.
constexpr GUID kOwnerSelfIid = {0x2F6C41D3, 0x8B0E, 0x4A7D, {0x93, 0x15, 0x6E, 0xC2, 0x0B, 0x58, 0xA1, 0x47}};

}  // namespace

HRESULT CKSContextItemOwner::CreateInstance(IKSItem* item, CKSSecurity* security, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!item) return E_INVALIDARG;
  CKSContextItemOwner* made = new (std::nothrow) CKSContextItemOwner(item, security);
  if (!made) return E_OUTOFMEMORY;
  *out = static_cast<IInternalKSObject2*>(made);
  return S_OK;
}

CKSContextItemOwner* CKSContextItemOwner::Of(IUnknown* object) {
  if (!object) return nullptr;
  void* self = nullptr;
  if (FAILED(object->QueryInterface(kOwnerSelfIid, &self)) || !self) return nullptr;
  auto* found = static_cast<CKSContextItemOwner*>(self);
  found->Release();
  return found;
}

CKSContextItemOwner::CKSContextItemOwner(IKSItem* item, CKSSecurity* security) : item_(item), security_(security) {}

HRESULT CKSContextItemOwner::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == kOwnerSelfIid) {
    *ppv = this;
  } else if (iid == IID_IUnknown || iid == IID_IInternalKSObject2) {
    *ppv = static_cast<IInternalKSObject2*>(this);
  } else {
    return E_NOINTERFACE;
  }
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

HRESULT CKSContextItemOwner::SecondaryAccess(CKSSecurity* security, IKSInternalSection* section, DWORD* mask) {
  *mask = 0;
  // Only the part the rights were kept for may take them; any other reads for itself.
  const bool keeping = security && security == security_.Get();
  if (keeping && kept_ && keptAt_ == security->Generation()) {
    *mask = keptMask_;
    return S_OK;
  }
  GUID id{};
  const bool watched =
      keeping && SUCCEEDED(item_->GetID(&id)) && SUCCEEDED(security->WatchItem(id));
  const KsSecurityGeneration at = watched ? security->Generation() : KsSecurityGeneration{};
  const HRESULT hr = ReadSecondaryAccess(security, section, mask);
  if (FAILED(hr) || !watched) return hr;
  kept_ = true;
  keptAt_ = at;
  keptMask_ = *mask;
  return S_OK;
}

HRESULT CKSContextItemOwner::ReadSecondaryAccess(CKSSecurity* security, IKSInternalSection* section, DWORD* mask) {
  return security->GetDescriptorRights(KS_SECURITY_CUSTOM, kKsSecondaryDescriptorKey, section, item_.Get(), mask);
}
