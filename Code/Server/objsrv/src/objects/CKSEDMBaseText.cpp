// The text helpers of CKSEDMBase: copies and joined names, reported through the wrapper's error object.
#include "CKSEDMBase.h"
#include "CKSError.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>

BSTR CKSEDMBase::AllocString(const OLECHAR* text) { return Error().AllocString(text); }

HRESULT CKSEDMBase::JoinNames(const OLECHAR* prefix, const OLECHAR* text, BSTR* out) {
  return Error().FormatString(u"%s_%s", out, prefix, text);
}

HRESULT CKSEDMBase::JoinWithInternalName(const OLECHAR* prefix, IUnknown* object, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!object) return Error().Raise(E_POINTER);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  BStr name;
  hr = internal->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  return JoinNames(prefix, name.Get() ? name.Get() : u"", out);
}
