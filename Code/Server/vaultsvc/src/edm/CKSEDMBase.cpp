#include "CKSEDMBase.h"

#include "KsEdmCodes.h"
#include "KsEdmErrorTable.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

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
