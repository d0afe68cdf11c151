// What a client's VARIANT argument names: an automation object as it is, an object given by its ID text, or a
// collection of the objects an array of ID texts names (keyed by those texts; a text given twice is kept once).
#include "CKSSection.h"

#include "CKSCollection.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <Com/OleAuto.h>

HRESULT CKSSection::VariantToObject(VARIANT value, IDispatch** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  const bool byRef = (value.vt & VT_BYREF) != 0;
  const VARTYPE type = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
  if (type == VT_DISPATCH) {
    IDispatch* given = byRef ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
    if (!given) return Error().Raise(E_INVALIDARG);
    given->AddRef();
    *object = given;
    return S_OK;
  }
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (type == VT_BSTR) return ObjectOfIdText(byRef ? (value.pbstrVal ? *value.pbstrVal : nullptr) : value.bstrVal, object);
  if (type == (VT_ARRAY | VT_BSTR)) {
    return CollectionOfIdTexts(byRef ? (value.pparray ? *value.pparray : nullptr) : value.parray, object);
  }
  return Error().Raise(E_INVALIDARG);
}

HRESULT CKSSection::ObjectOfIdText(BSTR text, IDispatch** object) {
  if (!text) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = IdFromString(text, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> opened;
  if (FAILED(hr = OpenObject(id, &opened))) return hr;
  return Error().Ask(opened.Get(), IID_IDispatch, object);
}

HRESULT CKSSection::CollectionOfIdTexts(SAFEARRAY* texts, IDispatch** collection) {
  if (!texts || SafeArrayGetDim(texts) != 1) return Error().Raise(E_INVALIDARG);
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(texts, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(texts, 1, &upper);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<CKSCollection> made;
  made.Attach(new (std::nothrow) CKSCollection(static_cast<IKSInternalSection*>(this)));
  if (!made || !made->Map()) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = lower; i <= upper; ++i) {
    BStr text;
    if (FAILED(hr = SafeArrayGetElement(texts, &i, &text))) return Error().Raise(hr);
    ComPtr<IDispatch> element;
    if (FAILED(hr = ObjectOfIdText(text.Get(), &element))) return hr;
    hr = made->Add(text.Get(), element.Get());
    if (hr == KSOM_E_OBJECTEXISTS) {
      Error().ClearErrorInfo();
      continue;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(made.Get()));
  }
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(collection));
}
