// The text helpers of CKSEDMBase: copies and joined names, reported through the wrapper's error object.
#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsInternalNames.h"

#include <Com/BStr.h>
#include <objsrv/KsomObject.h>

BSTR CKSEDMBase::AllocString(const OLECHAR* text) { return Error().AllocString(text); }

HRESULT CKSEDMBase::JoinNames(const OLECHAR* prefix, const OLECHAR* text, BSTR* out) {
  return Error().FormatString(u"%s_%s", out, prefix, text);
}

HRESULT CKSEDMBase::JoinWithInternalName(const OLECHAR* prefix, IUnknown* object, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  BStr name;
  HRESULT hr = KsReadInternalName(Error(), object, IID_IInternalKSObject2, &name);
  if (FAILED(hr)) return hr;
  return JoinNames(prefix, name.Get() ? name.Get() : u"", out);
}
