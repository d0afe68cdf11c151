#include "edm/KsClassQualifiedName.h"

#include "CKSError.h"
#include "edm/CKSEDMBase.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>

namespace edm {

HRESULT KsClassQualifiedName(CKSEDMBase& caller, const OLECHAR* prefix, IUnknown* object, BSTR* out) {
  if (!out) return caller.Error().Raise(E_POINTER);
  *out = nullptr;
  if (!prefix || !object) return caller.Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> persistent;
  HRESULT hr = KsGetPersistentObjectInterface(&caller, object, &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  hr = persistent->GetClass(&cls);
  if (FAILED(hr)) return caller.Error().TakeOver(hr, persistent.Get());
  if (!cls) return caller.Error().Raise(E_INVALIDARG);
  BStr name;
  hr = cls->get_InternalName(&name);
  if (FAILED(hr)) return caller.Error().TakeOver(hr, cls.Get());
  return caller.JoinNames(prefix, name.Get(), out);
}

}  // namespace edm
