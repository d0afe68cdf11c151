#include "KsProviderAnswers.h"

#include <Com/OleAuto.h>

HRESULT KsAnswerText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsAnswerFlag(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT KsAnswerTexts(const std::vector<std::u16string>& texts, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    BSTR text = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    const HRESULT hr = text ? SafeArrayPutElement(array, &i, text) : E_OUTOFMEMORY;
    SysFreeString(text);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

HRESULT KsKeyText(const VARIANT& key, std::u16string* text) {
  BSTR value = nullptr;
  if (key.vt == VT_BSTR) {
    value = key.bstrVal;
  } else if (key.vt == (VT_BSTR | VT_BYREF)) {
    value = key.pbstrVal ? *key.pbstrVal : nullptr;
  } else {
    return E_INVALIDARG;
  }
  *text = value ? value : u"";
  return S_OK;
}

HRESULT KsAnswerNameTable(const std::vector<KsNumberedName>& entries, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (entries.empty()) return S_OK;
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(entries.size()), 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!array) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  for (LONG j = 0; j < static_cast<LONG>(entries.size()) && SUCCEEDED(hr); ++j) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = entries[j].number;
    LONG at[2] = {0, j};
    hr = SafeArrayPutElement(array, at, &number);
    VARIANT name;
    VariantInit(&name);
    name.bstrVal = SysAllocStringLen(entries[j].name.data(), static_cast<UINT>(entries[j].name.size()));
    name.vt = VT_BSTR;
    at[0] = 1;
    if (SUCCEEDED(hr)) hr = name.bstrVal ? SafeArrayPutElement(array, at, &name) : E_OUTOFMEMORY;
    VariantClear(&name);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

bool KsKeyIndex(const VARIANT& key, LONG* index) {
  if (key.vt != VT_I4 && key.vt != VT_I2) return false;
  *index = key.vt == VT_I4 ? key.lVal : key.iVal;
  return true;
}

HRESULT KsAnswerRows(const std::vector<std::u16string>& texts, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (texts.empty()) return S_OK;
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(texts.size()), 0}, {1, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    BSTR text = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    LONG at[2] = {i, 0};
    const HRESULT hr = text ? SafeArrayPutElement(array, at, text) : E_OUTOFMEMORY;
    SysFreeString(text);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

HRESULT KsAnswerUserId(const std::optional<LONG>& id, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (!id) {
    out->vt = VT_NULL;
    return S_OK;
  }
  out->vt = VT_I4;
  out->lVal = *id;
  return S_OK;
}

HRESULT KsReadUserId(const VARIANT& value, std::optional<LONG>* id) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
    id->reset();
    return S_OK;
  }
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4))) return E_INVALIDARG;
  *id = number.lVal;
  return S_OK;
}
