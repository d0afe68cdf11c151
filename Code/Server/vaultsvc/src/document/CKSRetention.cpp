#include "CKSRetention.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsNowAsDate.h"

#include <Com/BStr.h>

namespace edm {

namespace {

constexpr UINT kIdsRetentionPropertySet = 1024;  // "KSRetentionControlPropertySet"
constexpr UINT kIdsExpirationDate = 1025;        // "_PET0_REMOTE_EXPIRATIONDATE"
constexpr UINT kIdsRemoveLocalCopy = 1026;       // "_PET0_REMOTE_REMOVELOCALCOPY"
constexpr UINT kIdsRestrictedAccessDate = 1027;  // "_PET0_REMOTE_RESTRICTEDACCESSDATE"
constexpr UINT kIdsRetentionModified = 1028;     // "_PET0_REMOTE_RETENTIONMODIFIED"
constexpr UINT kIdsRetentionModifiedBy = 1029;   // "_PET0_REMOTE_RETENTIONMODIFIEDBY"

}  // namespace

CKSRetention::CKSRetention(IUnknown* owner, IUnknown* module)
    : CKSEDMBase(kIdsRetentionPropertySet, module), owner_(owner) {
  InitModelClass(IID_IKSRetentionControl, static_cast<IKSRetentionControl*>(this));
}

void* CKSRetention::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSRetentionControl) {
    return static_cast<IKSRetentionControl*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSRetention::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSRetention::Enter() {
  return GetSection() && PersistentObject() ? S_OK : Error().Raise(KSEDM_E_RETENTIONNOTINITIALIZED);
}

// The time of the change is this server's clock (the one every stamp of the model comes from): the object layer
// offers no clock of the data store.
HRESULT CKSRetention::StampChange() {
  BStr user;
  HRESULT hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (FAILED(hr = PutPropertyString(kIdsRetentionModifiedBy, user.Get() ? user.Get() : u""))) return hr;
  return PutPropertyDate(kIdsRetentionModified, KsNowAsDate());
}

HRESULT CKSRetention::Initialize() {
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  VARIANT null;
  null.vt = VT_NULL;
  for (UINT id : {kIdsExpirationDate, kIdsRemoveLocalCopy, kIdsRestrictedAccessDate, kIdsRetentionModified,
                  kIdsRetentionModifiedBy}) {
    if (FAILED(hr = PutProperty(id, &null))) return hr;
  }
  return S_OK;
}

#define KS_RETENTION_PUT(Method, Type, Writer, NameId) \
  HRESULT CKSRetention::Method(Type value) {           \
    return Error().Guard([&] {                         \
      HRESULT hr = Enter();                            \
      if (SUCCEEDED(hr)) hr = Writer(NameId, value);   \
      return FAILED(hr) ? hr : StampChange();          \
    });                                                \
  }
KS_RETENTION_PUT(put_ExpirationDate, DATE, PutPropertyDate, kIdsExpirationDate)
KS_RETENTION_PUT(put_RemoveLocalCopy, VARIANT_BOOL, PutPropertyBool, kIdsRemoveLocalCopy)
KS_RETENTION_PUT(put_RestrictedAccessDate, DATE, PutPropertyDate, kIdsRestrictedAccessDate)
#undef KS_RETENTION_PUT

#define KS_RETENTION_GET(Method, Type, Reader, NameId, Cleared) \
  HRESULT CKSRetention::Method(Type* value) {                   \
    return Error().Guard([&] {                                  \
      if (!value) return Error().Raise(E_POINTER);              \
      *value = Cleared;                                         \
      HRESULT hr = Enter();                                     \
      return FAILED(hr) ? hr : Reader(NameId, value);           \
    });                                                         \
  }
KS_RETENTION_GET(get_ExpirationDate, DATE, GetPropertyDate, kIdsExpirationDate, 0)
KS_RETENTION_GET(get_RemoveLocalCopy, VARIANT_BOOL, GetPropertyBool, kIdsRemoveLocalCopy, VARIANT_FALSE)
KS_RETENTION_GET(get_RestrictedAccessDate, DATE, GetPropertyDate, kIdsRestrictedAccessDate, 0)
KS_RETENTION_GET(get_RetentionModified, DATE, GetPropertyDate, kIdsRetentionModified, 0)
KS_RETENTION_GET(get_RetentionModifiedBy, BSTR, GetPropertyString, kIdsRetentionModifiedBy, nullptr)
#undef KS_RETENTION_GET

}  // namespace edm
