#include "edm/CKSEDMBase.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsEdmErrorTable.h"
#include "edm/KsEdmStrings.h"
#include "KsNameRules.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Base/WideString.h>
#include <Com/VariantValue.h>

#include <cstring>
#include <string>

namespace edm {

const KsTypeLibrary kModelTypeLibrary = {
    {0x77CB6C80, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}}, 5, 0};
const IID kDocumentIid = {0x4E74B100, 0x13DD, 0x4762, {0x9B, 0xF2, 0x15, 0x3B, 0x53, 0x53, 0x04, 0xAB}};

namespace {

constexpr LONG kMarkedDeleted = 0x20;

// The object of a VT_DISPATCH / VT_UNKNOWN VARIANT, also by reference (not counted), or null.
IUnknown* ObjectOfVariant(const VARIANT* value) {
  if (!value) return nullptr;
  switch (value->vt) {
    case VT_DISPATCH: return value->pdispVal;
    case VT_UNKNOWN: return value->punkVal;
    case VT_DISPATCH | VT_BYREF: return value->ppdispVal ? *value->ppdispVal : nullptr;
    case VT_UNKNOWN | VT_BYREF: return value->ppunkVal ? *value->ppunkVal : nullptr;
    default: return nullptr;
  }
}

}  // namespace

CKSEDMBase::CKSEDMBase(LONG propertySetId, IUnknown* module)
    : CKSWrapperCore(module, static_cast<UINT>(propertySetId), &KsLoadStringCached), module_(module) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
}

CKSEDMBase::~CKSEDMBase() {
  ReleaseBinding();
  module_.Reset();
}

void CKSEDMBase::InitModelClass(REFIID mainIid, void* target) {
  InitTypeInfo(kModelTypeLibrary, mainIid, target);
  Error().SetInterfaceId(mainIid);
}

// ---- Objects of the same section

HRESULT CKSEDMBase::OpenObjectById(REFGUID id, REFIID iid, void** out) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSObject> object;
  HRESULT hr = GetSection()->OpenObject(id, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  LONG flags = 0;
  hr = object->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (flags & kMarkedDeleted) return Error().Raise(kObjectWasDeleted);
  ComPtr<IDispatch> model;
  hr = object->GetActiveObject(&model);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (!model) return Error().Raise(E_UNEXPECTED);
  hr = model->QueryInterface(iid, out);
  return FAILED(hr) ? Error().TakeOver(hr, model.Get()) : hr;
}

HRESULT CKSEDMBase::GetDocumentOfVariant(const VARIANT* value, IUnknown** document) {
  if (!document) return Error().Raise(E_POINTER);
  *document = nullptr;
  IUnknown* object = ObjectOfVariant(value);
  if (!object) return Error().Raise(E_POINTER);
  HRESULT hr = object->QueryInterface(kDocumentIid, reinterpret_cast<void**>(document));
  return FAILED(hr) ? Error().PropagateError(S_OK, hr, object) : hr;
}

HRESULT CKSEDMBase::ClearProperty(UINT nameId) {
  VARIANT v;
  v.vt = VT_NULL;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::GetPropertyBinaryString(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  VariantValue read;
  HRESULT hr = GetProperty(nameId, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_NULL) {
    *value = SysAllocString(u"");
    return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  if (read.Type() != (VT_ARRAY | VT_UI1) || !read.Get().parray) return Error().Raise(E_UNEXPECTED);
  SAFEARRAY* array = read.Get().parray;
  LONG low = 0;
  LONG high = -1;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &low)) ||
      FAILED(SafeArrayGetUBound(array, 1, &high))) {
    return Error().Raise(E_UNEXPECTED);
  }
  // The bytes must hold whole UTF-16 units ending in the terminator; anything else is not a stored text, and
  // reading it as one could run past the array.
  const size_t bytes = high >= low ? static_cast<size_t>(high - low + 1) : 0;
  if (bytes < sizeof(OLECHAR) || bytes % sizeof(OLECHAR) != 0) return Error().Raise(E_UNEXPECTED);
  const size_t units = bytes / sizeof(OLECHAR);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return Error().Raise(E_UNEXPECTED);
  std::u16string text(static_cast<const OLECHAR*>(data), units);
  SafeArrayUnaccessData(array);
  if (text.back() != u'\0') return Error().Raise(E_UNEXPECTED);
  text.resize(text.find(u'\0'));
  *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSEDMBase::PutPropertyBinaryString(UINT nameId, const OLECHAR* value) {
  std::u16string text(value ? value : u"");
  text.push_back(u'\0');
  const ULONG bytes = static_cast<ULONG>(text.size() * sizeof(OLECHAR));
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, bytes);
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return Error().Raise(E_OUTOFMEMORY);
  }
  std::memcpy(data, text.data(), bytes);
  SafeArrayUnaccessData(array);
  VARIANT v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  HRESULT hr = PutProperty(nameId, &v);
  SafeArrayDestroy(array);
  return hr;
}

// ---- Names and locks

HRESULT CKSEDMBase::ValidateName(const OLECHAR* name) {
  if (PersistentObject() && name) {
    BStr current;
    HRESULT hr = PersistentObject()->GetDisplayName(&current);
    // A display name that cannot be read only means no shortcut: the name is judged by the rules alone.
    if (SUCCEEDED(hr) && current.Get() && _wcsicmp(current.Get(), name) == 0) return S_OK;
  }
  if (KsIsValidObjectName(name)) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  return Error().Raise(kInvalidName, 0, name ? name : u"");
}

// ---- Properties by full name

HRESULT CKSEDMBase::ReadNamed(const OLECHAR* name, VARIANT* value) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path(name);
  if (name && !path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = PersistentObject()->GetAttributeEx(1, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSEDMBase::WriteNamed(const OLECHAR* name, const VARIANT& value, LONG mode, LONG own) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path(name);
  if (name && !path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = PersistentObject()->SetAttribute(own, mode, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSEDMBase::GetNamedBoolProperty(const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  VariantValue read;
  HRESULT hr = ReadNamed(name, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_BOOL) *value = read.Get().boolVal;
  return S_OK;
}

HRESULT CKSEDMBase::GetNamedStringProperty(const OLECHAR* name, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  VariantValue read;
  HRESULT hr = ReadNamed(name, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_BSTR) {
    VARIANT text;
    read.Detach(&text);
    *value = text.bstrVal;  // handed over
    return S_OK;
  }
  if (read.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
  *value = SysAllocString(u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSEDMBase::SetNamedBoolProperty(const OLECHAR* name, LONG value, LONG mode, LONG own) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return WriteNamed(name, v, mode, own);
}

HRESULT CKSEDMBase::SetNamedStringProperty(const OLECHAR* name, const OLECHAR* text, LONG mode, LONG own) {
  VariantValue v(text ? text : u"");
  if (v.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return WriteNamed(name, v.Get(), mode, own);
}

}  // namespace edm
