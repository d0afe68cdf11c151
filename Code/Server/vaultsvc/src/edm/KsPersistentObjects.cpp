#include "edm/KsPersistentObjects.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"

#include <CKSError.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <objsrv/KsomObjectFaces.h>

namespace edm {

namespace {

// Asks the persistent object model wraps for iid.
template <class T>
HRESULT PersistentFace(CKSEDMBase* wrapper, IUnknown* model, REFIID iid, T** out) {
  if (!out) return KsRaiseOn(wrapper, E_POINTER);
  *out = nullptr;
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(wrapper, model, &persistent);
  if (FAILED(hr)) return hr;
  hr = persistent->QueryInterface(iid, reinterpret_cast<void**>(out));
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, persistent.Get()) : hr;
}

// A VARIANT's own value, following one level of reference.
const VARIANT* Dereferenced(const VARIANT* value) {
  if (value && value->vt == (VT_VARIANT | VT_BYREF)) return value->pvarVal;
  return value;
}

// The object reference text opened in the repository's section.
HRESULT OpenReference(CKSEDMBase* repository, BSTR text, IUnknown** persistent) {
  IKSInternalSection* section = repository ? repository->GetSection() : nullptr;
  if (!section) return E_UNEXPECTED;
  if (!text) return repository->Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = section->IdFromString(text, &id);
  if (FAILED(hr)) return repository->Error().TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = section->OpenObject(id, &object);
  if (FAILED(hr)) return repository->Error().TakeOver(hr, section);
  return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(persistent));
}

}  // namespace

HRESULT KsGetPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model, IUnknown** persistent) {
  return ::KsGetPersistentObjectOf(wrapper ? &wrapper->Error() : nullptr, model, persistent);
}

HRESULT KsGetPersistentObjectInterface(CKSEDMBase* wrapper, IUnknown* model, IKSObject** object) {
  return PersistentFace(wrapper, model, IID_IKSObject, object);
}

HRESULT KsGetInternalObjectOf(CKSEDMBase* wrapper, IUnknown* model, IInternalKSObject** object) {
  return PersistentFace(wrapper, model, IID_IInternalKSObject, object);
}

HRESULT KsGetRelatedWrapperObject(CKSEDMBase* wrapper, IKSObject* object, IUnknown** related) {
  if (!related) return KsRaiseOn(wrapper, E_POINTER);
  *related = nullptr;
  if (!object) return KsRaiseOn(wrapper, E_INVALIDARG);
  ComPtr<IKSClass> cls;
  HRESULT hr = object->GetClass(&cls);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, object);
  if (!cls) return KsRaiseOn(wrapper, E_INVALIDARG);
  return KsGetPersistentObjectOf(wrapper, cls.Get(), related);
}

HRESULT KsGetPersistentObjectOfVariant(CKSEDMBase* repository, const VARIANT* value, IUnknown** persistent) {
  if (!persistent) return KsRaiseOn(repository, E_POINTER);
  *persistent = nullptr;
  const VARIANT* own = Dereferenced(value);
  if (!own) return KsRaiseOn(repository, E_INVALIDARG);
  IUnknown* object = nullptr;
  switch (own->vt) {
    case VT_BSTR: return OpenReference(repository, own->bstrVal, persistent);
    case VT_BSTR | VT_BYREF: return OpenReference(repository, own->pbstrVal ? *own->pbstrVal : nullptr, persistent);
    case VT_DISPATCH: object = own->pdispVal; break;
    case VT_UNKNOWN: object = own->punkVal; break;
    case VT_DISPATCH | VT_BYREF: object = own->ppdispVal ? *own->ppdispVal : nullptr; break;
    case VT_UNKNOWN | VT_BYREF: object = own->ppunkVal ? *own->ppunkVal : nullptr; break;
    default: break;
  }
  if (!object) return KsRaiseOn(repository, E_INVALIDARG);
  return KsGetPersistentObjectOf(repository, object, persistent);
}

HRESULT KsOpenObjectByPath(CKSEDMBase* wrapper, const OLECHAR* text, REFIID iid, void** out) {
  if (out) *out = nullptr;
  IKSInternalSection* section = wrapper ? wrapper->GetSection() : nullptr;
  if (!section) return KsRaiseOn(wrapper, E_UNEXPECTED);
  if (!text) return KsRaiseOn(wrapper, E_INVALIDARG);
  GUID id{};
  HRESULT hr = section->IdFromString(text, &id);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, section);
  return wrapper->OpenObjectById(id, iid, out);
}

HRESULT KsGetClassByName(CKSEDMBase* wrapper, IKSMetaStore* metaStore, const OLECHAR* name, IKSClass** cls) {
  if (!cls) return KsRaiseOn(wrapper, E_POINTER);
  *cls = nullptr;
  if (!metaStore || !name) return KsRaiseOn(wrapper, E_INVALIDARG);
  BStr text(name);
  if (!text.Get()) return KsRaiseOn(wrapper, E_OUTOFMEMORY);
  HRESULT hr = metaStore->GetClass(text.Get(), cls);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, metaStore);
  return *cls ? S_OK : KsRaiseOn(wrapper, E_UNEXPECTED);
}

HRESULT KsGetDocumentClass(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IKSClass** cls) {
  return KsGetClassByName(wrapper, metaStore, u"KSDocument", cls);
}

HRESULT KsGetFolderClass(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IKSClass** cls) {
  return KsGetClassByName(wrapper, metaStore, u"KSFolder", cls);
}

HRESULT KsModelClassOf(CKSError& error, IKSObject* object, CLSID* wrapper) {
  *wrapper = CLSID_NULL;
  ComPtr<IKSClass> cls;
  HRESULT hr = object->GetClass(&cls);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BStr text;
  if (FAILED(hr = cls->get_ProgID(&text))) return error.TakeOver(hr, cls.Get());
  if (text.Get() && FAILED(CLSIDFromString(text.Get(), wrapper))) *wrapper = CLSID_NULL;
  return S_OK;
}

}  // namespace edm
