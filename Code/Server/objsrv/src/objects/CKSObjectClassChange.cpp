// CKSObject: giving an object another class of its vault's meta store. The change goes to the store only through
// the section's transaction, so an abort undoes it.
#include "CKSObject.h"
#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

HRESULT CKSObject::ClassIdOf(IUnknown* cls, const GUID& presentClass, GUID* classId) {
  ComPtr<IUnknown> persistent;
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectOf(Error(), cls, &persistent);
  if (FAILED(hr)) {
    Error().ClearErrorInfo();  // no wrapper: the class's persistent object itself
    persistent = cls;
  }
  if (FAILED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) {
    return Error().Raise(E_INVALIDARG);
  }
  if (FAILED(hr = object->GetID(classId))) return Error().TakeOver(hr, object.Get());
  // Classes are items of one kind: the new class's item must be of the kind of the present class's item.
  ComPtr<IKSItem> present, wanted;
  if (FAILED(hr = OpenItemById(presentClass, present)) || FAILED(hr = OpenItemById(*classId, wanted))) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  GUID presentKind{}, wantedKind{};
  if (FAILED(hr = present->GetClassID(&presentKind, 0, 0))) return Error().TakeOver(hr, present.Get());
  if (FAILED(hr = wanted->GetClassID(&wantedKind, 0, 0))) return Error().TakeOver(hr, wanted.Get());
  return presentKind == wantedKind ? S_OK : Error().Raise(E_INVALIDARG);
}

HRESULT CKSObject::ChangeClass(IUnknown* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (FAILED(hr = CheckWritable())) return hr;
  GUID presentClass{}, classId{};
  if (FAILED(hr = GetClassID(&presentClass, 0, 0))) return hr;
  if (FAILED(hr = ClassIdOf(cls, presentClass, &classId))) return hr;
  if (classId == presentClass) return S_OK;
  hr = engineItem_->SetClassID(classId);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ForgetStateFlags();
  return S_OK;
}
