// The model base's text operations (joined names and formatted texts) and its array of object ID texts.
#include "edm/CKSEDMBase.h"
#include "edm/KsEdmTexts.h"
#include "KsInternalNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery.h>

#include <cstdarg>

namespace edm {

HRESULT CKSEDMBase::JoinNames(const OLECHAR* prefix, const OLECHAR* text, BSTR* out) {
  return Error().FormatString(u"%s_%s", out, prefix ? prefix : u"", text ? text : u"");
}

HRESULT CKSEDMBase::JoinWithInternalName(const OLECHAR* prefix, IUnknown* object, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  BStr name;
  HRESULT hr = KsReadInternalName(Error(), object, IID_IKSObject, &name);
  if (FAILED(hr)) return hr;
  return JoinNames(prefix, name.Get(), out);
}

HRESULT CKSEDMBase::FormatString(const OLECHAR* format, BSTR* out, ...) {
  va_list args;
  va_start(args, out);
  HRESULT hr = Error().FormatStringV(format, out, args);
  va_end(args);
  return hr;
}

HRESULT CKSEDMBase::FormatStringFromId(UINT formatId, BSTR* out, ...) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  BStr format;
  HRESULT hr = KsLoadEdmString(Error(), formatId, &format);
  if (FAILED(hr)) return hr;
  va_list args;
  va_start(args, out);
  hr = Error().FormatStringV(format.Get(), out, args);
  va_end(args);
  return hr;
}

HRESULT CKSEDMBase::GetCollectionAsArray(IUnknown* collection, VARIANT* out) {
  if (!out) return Error().Raise(E_POINTER);
  VariantInit(out);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!collection) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = Error().Ask(collection, IID_IKSObjectQuery, query.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> ids;
  hr = query->get_EngineQuery(&ids);
  if (SUCCEEDED(hr) && !ids) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, query.Get());
  ULONG count = 0;
  hr = ids->Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, ids.Get());
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    GUID id{};
    hr = ids->GetAt(i, &id);
    if (FAILED(hr)) {
      Error().TakeOver(hr, ids.Get());
      break;
    }
    VARIANT text;
    VariantInit(&text);
    hr = GetSection()->IdToString(id, &text.bstrVal);
    if (FAILED(hr)) {
      Error().TakeOver(hr, GetSection());
      break;
    }
    text.vt = VT_BSTR;
    LONG index = static_cast<LONG>(i);
    hr = SafeArrayPutElement(array, &index, &text);  // copies the text
    VariantClear(&text);
    if (FAILED(hr)) Error().Raise(hr);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

}  // namespace edm
