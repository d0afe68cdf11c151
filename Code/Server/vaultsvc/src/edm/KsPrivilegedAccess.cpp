#include "edm/KsPrivilegedAccess.h"

#include "edm/CKSEDMBase.h"

#include <new>

namespace edm {

HRESULT KsBeginPrivilegedAccess(CKSEDMBase& wrapper, IUnknown* section, IUnknown* object,
                                std::unique_ptr<CKSPrivilegedAccess>* record) {
  if (!record) return wrapper.Error().Raise(E_POINTER);
  record->reset();
  std::unique_ptr<CKSPrivilegedAccess> entered(new (std::nothrow) CKSPrivilegedAccess(wrapper.Error()));
  if (!entered) return wrapper.Error().Raise(E_OUTOFMEMORY);
  entered->SetHeldObject(object);
  HRESULT hr = entered->Enter(section);
  // A failed refresh after the switch: the record's end switches back now, before the caller goes on.
  if (FAILED(hr)) return hr;
  *record = std::move(entered);
  return hr;
}

void KsEndPrivilegedAccess(std::unique_ptr<CKSPrivilegedAccess>* record) {
  if (record) record->reset();
}

HRESULT KsInPrivilegedAccess(CKSEDMBase& wrapper, IUnknown* section, IUnknown* object,
                             const std::function<HRESULT()>& work) {
  std::unique_ptr<CKSPrivilegedAccess> record;
  HRESULT hr = KsBeginPrivilegedAccess(wrapper, section, object, &record);
  if (FAILED(hr)) return hr;
  hr = work();
  KsEndPrivilegedAccess(&record);
  return hr;
}

}  // namespace edm
