// CKSObject: the version relation between successive hybrid documents: how many newer versions an object has,
// which version it came from, and the removal of the relation to one of them. A hybrid part answers for its main
// document.
#include "CKSObject.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

// From an older hybrid version to each newer one.
constexpr GUID kVersionRelation = {0x14DD99E3, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr LONG kStateVersioned = 0x10;

}  // namespace

HRESULT CKSObject::GetHybridPartCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    return Error().TakeOverFailure(mainObject_->GetHybridPartCount(count), mainObject_.Get());
  }
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  GUID role = kVersionRelation;
  hr = engineItem_->CountChildLinks(&role, 1, 1, contextPath_.GetLevelCount(), PathIds(), count);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::GetUniqueParentID(BSTR* idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  *idText = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObject> parent;
  hr = GetUniqueParent(kVersionRelation, &parent);
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = parent->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  hr = GetSection()->IdToString(id, idText);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::DetachHybridPart(BSTR idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    return Error().TakeOverFailure(mainObject_->DetachHybridPart(idText), mainObject_.Get());
  }
  LONG flags = 0;
  HRESULT hr = GetStateFlags(&flags);
  if (FAILED(hr)) return hr;
  if (!(flags & kStateVersioned)) return Error().Raise(E_UNEXPECTED);
  hr = CheckWritable();
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = GetSection()->IdFromString(idText, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = DeleteRelationByID(GUID{}, id, kVersionRelation, 0);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_CANNOTDELETERELATION) Error().Raise(KSOM_E_CANNOTDELETERELATION, 1);
  return KSOM_E_CANNOTDELETERELATION;
}
