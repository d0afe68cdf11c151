// The model base's checks of the caller's privileges (through the object layer's role-based security) and of the
// waiting lists that hold a document.
#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

namespace edm {

const GUID kWaitingListLink = kKsWaitingListMemberLink;

namespace {

// The check of a qualified privilege asks for the qualifier's document type.
constexpr LONG kQualifiedByContext = 0x1;

}  // namespace

HRESULT CKSEDMBase::HasPrivilege(IUnknown* object, const OLECHAR* privilege, LONG flags, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSRoleBasedSecuredObject3> secured;
  HRESULT hr = Error().Ask(object, IID_IKSRoleBasedSecuredObject3, secured.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr name(privilege);
  if (privilege && !name.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = secured->HasPrivilegeByName(name.Get(), nullptr, flags, granted);
  return FAILED(hr) ? Error().TakeOver(hr, secured.Get()) : hr;
}

HRESULT CKSEDMBase::HasPrivilegeInContext(IUnknown* object, const OLECHAR* privilege, LONG flags, IUnknown* context,
                                          VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject> internal;
  HRESULT hr = Error().Ask(object, IID_IInternalKSObject, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr name(privilege);
  if (privilege && !name.Get()) return Error().Raise(E_OUTOFMEMORY);
  VARIANT qualifier;
  qualifier.vt = VT_UNKNOWN;
  qualifier.punkVal = context;  // borrowed: the callee only reads its [in] VARIANT
  hr = internal->CheckPrivilegeInContext(name.Get(), nullptr, nullptr, qualifier, flags | kQualifiedByContext,
                                         granted);
  return FAILED(hr) ? Error().TakeOver(hr, internal.Get()) : hr;
}

HRESULT CKSEDMBase::IsPrivilegeGranted(const OLECHAR* privilege, LONG flags, int* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = 0;
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL held = VARIANT_FALSE;
  hr = HasPrivilege(PersistentObject(), privilege, flags, &held);
  if (SUCCEEDED(hr)) *granted = held != VARIANT_FALSE ? 1 : 0;
  return hr;
}

HRESULT CKSEDMBase::CheckPrivilege(const OLECHAR* privilege, LONG flags, HRESULT callerHr) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  return CheckPrivilegeOn(PersistentObject(), privilege, flags, callerHr);
}

HRESULT CKSEDMBase::CheckPrivilegeOn(IUnknown* object, const OLECHAR* privilege, LONG flags, HRESULT callerHr) {
  VARIANT_BOOL granted = VARIANT_FALSE;
  HRESULT hr = HasPrivilege(object, privilege, flags, &granted);
  if (FAILED(hr) || granted != VARIANT_FALSE) return hr;
  hr = Error().Raise(callerHr);
  // The description names the privilege that is missing.
  Error().AppendDescription(privilege);
  Error().Publish();
  return hr;
}

HRESULT CKSEDMBase::CheckPrivilegeInContext(IUnknown* object, const OLECHAR* privilege, LONG flags,
                                            IUnknown* context, HRESULT callerHr) {
  VARIANT_BOOL granted = VARIANT_FALSE;
  HRESULT hr = HasPrivilegeInContext(object, privilege, flags, context, &granted);
  if (FAILED(hr) || granted != VARIANT_FALSE) return hr;
  return Error().Raise(callerHr);
}

HRESULT CKSEDMBase::CheckPrivilegeOnSectionObject(IUnknown* object, const OLECHAR* privilege, LONG flags,
                                                  IUnknown* context, HRESULT callerHr) {
  ComPtr<IUnknown> target;
  HRESULT hr = PrivilegeObjectOfContext(object, &target);
  if (FAILED(hr)) return hr;
  return CheckPrivilegeInContext(target.Get(), privilege, flags, context, callerHr);
}

HRESULT CKSEDMBase::HasParentLink(IUnknown* object, HRESULT callerHr, LONG* linked) {
  if (linked) *linked = 0;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> ksObject;
  HRESULT hr = Error().Ask(object, IID_IKSObject, ksObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> list;
  hr = ksObject->GetUniqueParent(kWaitingListLink, &list);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, ksObject.Get());
  if (linked) *linked = 1;
  return FAILED(callerHr) ? Error().Raise(callerHr) : callerHr;
}

HRESULT CKSEDMBase::CheckParentLinks(IUnknown* model, HRESULT callerHr) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  hr = HasParentLink(PersistentObject(), callerHr);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject> other;
  hr = KsGetInternalObjectOf(this, model, &other);
  if (FAILED(hr)) return hr;
  return HasParentLink(other.Get(), callerHr);
}

}  // namespace edm
