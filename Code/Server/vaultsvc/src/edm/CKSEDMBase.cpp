#include "CKSEDMBase.h"

#include "KsEdmCodes.h"
#include "KsEdmErrorTable.h"
#include "KsEdmStrings.h"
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
    : CKSObjectCounter(module), propertySetId_(propertySetId), module_(module) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
}

CKSEDMBase::~CKSEDMBase() {
  ReleaseSection();
  ReleaseObject();
  connection_.Reset();
  module_.Reset();
}

void CKSEDMBase::InitModelClass(REFIID mainIid, void* target) {
  InitTypeInfo(kModelTypeLibrary, mainIid, target);
  Error().SetInterfaceId(mainIid);
}

void* CKSEDMBase::GetInterface(REFIID iid) {
  if (iid == IID_IPersistKSObject) return static_cast<IPersistKSObject*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

void CKSEDMBase::ReleaseSection() {
  if (section_ && ownsSection_) section_->Release();
  section_ = nullptr;
}

void CKSEDMBase::ReleaseObject() {
  if (object_ && ownsObject_) object_->Release();
  object_ = nullptr;
}

// ---- Strong connections: one on the section for each on the model object

void CKSEDMBase::OnAddConnection(LONG) {
  if (!section_) return;
  if (!connection_) section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection_));
  if (connection_) connection_->AddConnection(EXTCONN_STRONG, 0);
}

void CKSEDMBase::OnReleaseConnection(LONG) {
  if (connection_) connection_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
}

// ---- Binding

HRESULT CKSEDMBase::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(object_ ? E_NOTIMPL : E_FAIL);
}

HRESULT CKSEDMBase::GetPersistentObject(IUnknown** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!object_) return E_FAIL;
  return object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT CKSEDMBase::InitPersist(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = Error().Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> ownSection;
  if (!section) {
    hr = internal->GetSectionInterface(IID_IKSSection, &ownSection);
    if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
    if (!ownSection) return Error().Raise(E_UNEXPECTED);
    section = ownSection.Get();
  }
  ComPtr<IKSInternalSection> newSection;
  hr = Error().Ask(section, IID_IKSInternalSection, newSection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  AttachSectionCounter(section);
  GUID id{};
  hr = internal->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  ReleaseSection();
  ReleaseObject();
  section_ = newSection.Detach();
  object_ = internal.Detach();
  ownsSection_ = true;
  ownsObject_ = true;
  objectId_ = id;
  return S_OK;
}

HRESULT CKSEDMBase::SetSection(IUnknown* object, LONG owning) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> section;
  HRESULT hr = Error().Ask(object, IID_IKSInternalSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ReleaseSection();
  ownsSection_ = owning != 0;
  // Without ownership only the pointer is kept: the caller keeps the section alive for the object's life.
  section_ = ownsSection_ ? section.Detach() : section.Get();
  return S_OK;
}

HRESULT CKSEDMBase::CheckBound() { return (object_ && section_) ? S_OK : Error().Raise(E_UNEXPECTED); }

// ---- Objects of the same section

HRESULT CKSEDMBase::OpenObjectById(REFGUID id, REFIID iid, void** out) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSObject> object;
  HRESULT hr = section_->OpenObject(id, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, section_);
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

// ---- Properties by string id

HRESULT CKSEDMBase::PropertyPath(UINT nameId, bool inSet, BSTR* path, LONG* elementType, BOOL* local) {
  const OLECHAR* setName = nullptr;
  if (inSet && !(setName = KsLoadStringCached(static_cast<UINT>(propertySetId_)))) {
    return Error().Raise(E_UNEXPECTED);
  }
  const OLECHAR* text = KsLoadStringCached(nameId);
  if (!text) return Error().Raise(E_UNEXPECTED);
  return KsPropertyPathOfText(Error(), setName, text, path, elementType, local);
}

HRESULT CKSEDMBase::GetPropertyCollection(IDispatch** collection) {
  *collection = nullptr;
  if (!object_) return Error().Raise(E_UNEXPECTED);
  // The cached text is shared and never freed; the callee only reads an [in] BSTR.
  BSTR setName = KsLoadStringCached(static_cast<UINT>(propertySetId_));
  if (!setName) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = object_->FindPropertyCollection(setName, collection);
  if (FAILED(hr)) Error().PropagateErrorNoLogFor(kObjectNotFound, hr, object_);
  return hr;
}

HRESULT CKSEDMBase::CollectionProperty(IDispatch* collection, BSTR path, DKSProperty** property) {
  ComPtr<DKSPropertyCollection> values;
  HRESULT hr = Error().Ask(collection, IID_DKSPropertyCollection, values.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = path;  // borrowed: get_Item only reads its [in] key
  hr = values->get_Item(key, property);
  return FAILED(hr) ? Error().TakeOver(hr, values.Get()) : hr;
}

HRESULT CKSEDMBase::GetProperty(UINT nameId, VARIANT* value) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  if (!value) return Error().Raise(E_INVALIDARG);
  ComPtr<IDispatch> collection;
  hr = GetPropertyCollection(&collection);
  BStr path;
  if (hr == kObjectNotFound) {
    // No collection of the wrapper's set: the value is read from the object by its path.
    Error().ClearErrorInfo();
    BOOL local = FALSE;
    hr = PropertyPath(nameId, true, &path, nullptr, &local);
    if (FAILED(hr)) return hr;
    hr = object_->GetAttributeEx(local, path.Get(), value);
    return FAILED(hr) ? Error().TakeOver(hr, object_) : hr;
  }
  if (FAILED(hr)) return hr;
  hr = PropertyPath(nameId, false, &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<DKSProperty> property;
  hr = CollectionProperty(collection.Get(), path.Get(), &property);
  if (FAILED(hr)) return hr;
  hr = property->get_Value(value);
  return FAILED(hr) ? Error().TakeOver(hr, property.Get()) : hr;
}

HRESULT CKSEDMBase::PutProperty(UINT nameId, const VARIANT* value) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  if (!value) return Error().Raise(E_INVALIDARG);
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  hr = PropertyPath(nameId, true, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  if (elementType == 1 && alternateWriteMode_) elementType = 2;
  hr = object_->SetAttribute(local, elementType, path.Get(), *value);
  if (FAILED(hr)) return Error().TakeOver(hr, object_);
  ComPtr<IDispatch> collection;
  hr = GetPropertyCollection(&collection);
  if (hr == kObjectNotFound) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  BStr plainPath;
  hr = PropertyPath(nameId, false, &plainPath, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<DKSProperty> property;
  hr = CollectionProperty(collection.Get(), plainPath.Get(), &property);
  if (FAILED(hr)) return hr;
  hr = property->put_Value(*value);
  return FAILED(hr) ? Error().TakeOver(hr, property.Get()) : hr;
}

// Reads nameId and checks its type: S_OK with a value of type vt or VT_NULL; E_UNEXPECTED raised for another.
HRESULT CKSEDMBase::GetTyped(UINT nameId, VARTYPE vt, VARIANT* value) {
  VariantInit(value);
  VariantValue read;
  HRESULT hr = GetProperty(nameId, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() != vt && read.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
  read.Detach(value);
  return S_OK;
}

HRESULT CKSEDMBase::GetPropertyBool(UINT nameId, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_BOOL, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_BOOL ? v.boolVal : VARIANT_FALSE;
  return hr;
}

HRESULT CKSEDMBase::GetPropertyLong(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_I4, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_I4 ? v.lVal : 0;
  return hr;
}

HRESULT CKSEDMBase::GetPropertyDate(UINT nameId, DATE* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_DATE, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_DATE ? v.date : 0;
  return hr;
}

HRESULT CKSEDMBase::GetPropertyString(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_BSTR, &v);
  if (FAILED(hr)) return hr;
  if (v.vt == VT_BSTR) {
    *value = v.bstrVal;  // handed over
    return S_OK;
  }
  *value = SysAllocString(u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSEDMBase::PutPropertyBool(UINT nameId, VARIANT_BOOL value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::PutPropertyLong(UINT nameId, LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::PutPropertyDate(UINT nameId, DATE value) {
  VARIANT v;
  v.vt = VT_DATE;
  v.date = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::PutPropertyString(UINT nameId, const OLECHAR* value) {
  VariantValue v(value ? value : u"");
  if (v.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return PutProperty(nameId, &v.Get());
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
  if (object_ && name) {
    BStr current;
    HRESULT hr = object_->GetDisplayName(&current);
    // A display name that cannot be read only means no shortcut: the name is judged by the rules alone.
    if (SUCCEEDED(hr) && current.Get() && _wcsicmp(current.Get(), name) == 0) return S_OK;
  }
  if (KsIsValidObjectName(name)) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  return Error().Raise(kInvalidName, 0, name ? name : u"");
}

HRESULT CKSEDMBase::CheckDocumentLock(IUnknown* object, HRESULT callerHr, LONG* locked) {
  if (locked) *locked = 0;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalInfo> info;
  HRESULT hr = Error().Ask(object, IID_IKSInternalInfo, info.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG flags = 0;
  info->GetInternalFlags(&flags);
  if (flags & kSkipDocumentLockCheck) return S_OK;
  ComPtr<IInternalKSObject2> internal;
  hr = Error().Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr path(u"KSDocumentPropertySet._DOCLOCKID");
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  VariantValue lockId;
  hr = internal->GetAttributeEx(0, path.Get(), &lockId);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  if (lockId.Type() == VT_NULL || lockId.Type() == VT_EMPTY) return S_OK;
  if (lockId.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  const OLECHAR* lock = lockId.Get().bstrVal;
  if (!lock || !*lock) return S_OK;
  BStr own;
  if (section_) {
    ComPtr<IKSSection2> identification;
    if (SUCCEEDED(section_->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&identification)))) {
      identification->get_SessionIdentification(&own);
    }
  }
  if (own.Get() && *own.Get() && _wcsicmp(own.Get(), lock) == 0) return S_OK;
  if (locked) {
    *locked = 1;
    return S_OK;
  }
  BStr name;
  internal->GetDisplayName(&name);
  return Error().Raise(callerHr, 0, name.Get() ? name.Get() : u"");
}

// ---- Properties by full name

HRESULT CKSEDMBase::ReadNamed(const OLECHAR* name, VARIANT* value) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path(name);
  if (name && !path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = object_->GetAttributeEx(1, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, object_) : hr;
}

HRESULT CKSEDMBase::WriteNamed(const OLECHAR* name, const VARIANT& value, LONG mode, LONG own) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path(name);
  if (name && !path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = object_->SetAttribute(own, mode, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, object_) : hr;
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
