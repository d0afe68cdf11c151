// The model base's way from VARIANTs and names to objects of its section and of its meta store.
#include "edm/CKSEDMBase.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsPersistentObjects.h"

namespace edm {

HRESULT CKSEDMBase::GetInternalObjectOfVariant(const VARIANT* value, IInternalKSObject** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOfVariant(this, value, &persistent);
  if (FAILED(hr)) return hr;
  hr = persistent->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(object));
  return FAILED(hr) ? Error().TakeOver(hr, persistent.Get()) : hr;
}

HRESULT CKSEDMBase::GetMetaClass(UINT nameId, IKSClass** cls) {
  if (!cls) return Error().Raise(E_POINTER);
  *cls = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  const OLECHAR* name = KsLoadStringCached(nameId);
  if (!name) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (!metaStore) return Error().Raise(E_UNEXPECTED);
  return KsGetClassByName(this, metaStore.Get(), name, cls);
}

HRESULT CKSEDMBase::GetMetaStoreObject(IUnknown** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (!metaStore) return Error().Raise(E_INVALIDARG);
  return KsGetPersistentObjectOf(this, metaStore.Get(), object);
}

}  // namespace edm
