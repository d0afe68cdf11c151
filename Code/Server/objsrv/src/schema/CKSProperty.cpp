#include "CKSProperty.h"

#include "CLibrary.h"
#include "KsErrorTable.h"
#include "KsObjectRoutines.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <new>

namespace {

constexpr LONG kReadOnlyObject = 0x01;
constexpr LONG kVersionedObject = 0x10;
constexpr LONG kVersionedEffectivity = 1;

bool IsObjectReference(const VARIANT& value) {
  VARTYPE base = value.vt & VT_TYPEMASK;
  // A VARIANT passed by reference is looked into: converting an object it holds would call the object.
  if (value.vt == (VT_BYREF | VT_VARIANT)) return value.pvarVal && IsObjectReference(*value.pvarVal);
  return base == VT_DISPATCH || base == VT_UNKNOWN;
}

}  // namespace

CKSProperty::CKSProperty(CLibrary* library, IKSPropertyEvents* eventTarget, DKSPropertyDef2* definition,
                         LONG effectivityType)
    : CKSObjectCounter(nullptr),
      library_(library),
      eventTarget_(eventTarget),
      definition_(definition),
      effectivityType_(effectivityType) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSProperty);
  InitTypeInfo(IID_DKSProperty, static_cast<DKSProperty*>(this));
  value_.Ptr()->vt = VT_NULL;
}

CKSProperty::~CKSProperty() = default;

void* CKSProperty::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSProperty || iid == IID_DKSPropertyDef) {
    return static_cast<DKSProperty*>(this);
  }
  if (iid == IID_DKSPropertyDef2) return static_cast<DKSPropertyDef2*>(this);
  return nullptr;
}

HRESULT CKSProperty::CreateInstance(CKSError& error, CLibrary* library, IUnknown* owner,
                                    IKSPropertyEvents* eventTarget, DKSPropertyDef2* definition,
                                    const VARIANT* initial, LONG effectivityType, CKSProperty** out,
                                    const LONG* knownType) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!definition) return error.Raise(E_INVALIDARG);
  ComPtr<CKSProperty> value;
  value.Attach(new (std::nothrow) CKSProperty(library, eventTarget, definition, effectivityType));
  if (!value) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = value->Bind(owner, initial, knownType);
  if (FAILED(hr)) {
    error.AssignFrom(value->Error());
    return hr;
  }
  *out = value.Detach();  // the caller's reference
  return S_OK;
}

HRESULT CKSProperty::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* owner,
                                    IKSPropertyEvents* eventTarget, DKSPropertyDef2* definition,
                                    const VARIANT* initial, LONG effectivityType, DKSProperty** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  CKSProperty* value = nullptr;
  HRESULT hr = CreateInstance(error, library, owner, eventTarget, definition, initial, effectivityType, &value);
  if (SUCCEEDED(hr)) *out = static_cast<DKSProperty*>(value);  // the creation reference goes to the caller
  return hr;
}

HRESULT CKSProperty::Bind(IUnknown* owner, const VARIANT* initial, const LONG* knownType) {
  if (!owner) return Error().Raise(E_INVALIDARG);
  if (owner_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = Error().Ask(owner, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  BStr idText;
  hr = internal->GetIDText(&idText);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  LONG type = knownType ? *knownType : 0;
  if (!knownType && FAILED(hr = definition_->get_Type(&type))) return Error().TakeOver(hr, definition_.Get());
  VARTYPE vt = VT_EMPTY;
  hr = Error().PropertyTypeToVarType(type, &vt);
  if (FAILED(hr)) return hr;
  owner_ = std::move(internal);
  ownerIdText_ = std::move(idText);
  valueType_ = vt;
  if (initial && initial->vt != VT_NULL) {
    VariantValue converted;
    // A stored value that no longer converts to the definition's type shows as no value.
    if (SUCCEEDED(VariantChangeType(converted.Ptr(), initial, 0, vt))) value_ = std::move(converted);
  }
  return S_OK;
}

HRESULT CKSProperty::Forwarded(HRESULT hr) { return Error().TakeOverFailure(hr, definition_.Get()); }

HRESULT CKSProperty::get_ID(BSTR* id) { return Forwarded(definition_->get_ID(id)); }
HRESULT CKSProperty::get_PropertySet(IKSPropertySet** set) { return Forwarded(definition_->get_PropertySet(set)); }
HRESULT CKSProperty::get_InternalName(BSTR* name) { return Forwarded(definition_->get_InternalName(name)); }
HRESULT CKSProperty::get_DisplayName(BSTR* name) { return Forwarded(definition_->get_DisplayName(name)); }
HRESULT CKSProperty::put_DisplayName(BSTR name) { return Forwarded(definition_->put_DisplayName(name)); }
HRESULT CKSProperty::get_Type(LONG* type) { return Forwarded(definition_->get_Type(type)); }
HRESULT CKSProperty::put_Type(LONG type) { return Forwarded(definition_->put_Type(type)); }
HRESULT CKSProperty::get_Length(SHORT* length) { return Forwarded(definition_->get_Length(length)); }
HRESULT CKSProperty::put_Length(SHORT length) { return Forwarded(definition_->put_Length(length)); }
HRESULT CKSProperty::get_EffectivityTypes(LONG* types) { return Forwarded(definition_->get_EffectivityTypes(types)); }
HRESULT CKSProperty::Reserved17() { return Forwarded(definition_->Reserved17()); }
HRESULT CKSProperty::Reserved18() { return Forwarded(definition_->Reserved18()); }
HRESULT CKSProperty::get_PropertyLocation(LONG* location) {
  return Forwarded(definition_->get_PropertyLocation(location));
}
HRESULT CKSProperty::put_PropertyLocation(LONG location) {
  return Forwarded(definition_->put_PropertyLocation(location));
}
HRESULT CKSProperty::put_EffectivityTypes(LONG types) { return Forwarded(definition_->put_EffectivityTypes(types)); }

HRESULT CKSProperty::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  HRESULT hr = VariantCopy(value, value_.Ptr());
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSProperty::put_Value(VARIANT value) {
  return Error().Guard([&] {
    if (IsObjectReference(value)) return Error().Raise(E_INVALIDARG);
    VARIANT_BOOL readOnly = VARIANT_FALSE;
    HRESULT hr = get_IsReadOnly(&readOnly);
    if (FAILED(hr)) return hr;
    if (readOnly) return RaiseReadOnly();
    VariantValue previous;
    hr = VariantCopy(previous.Ptr(), value_.Ptr());
    if (FAILED(hr)) return Error().Raise(hr);
    VariantValue converted;
    if (value.vt == VT_NULL) {
      converted.Ptr()->vt = VT_NULL;
    } else {
      // Converted aside: a value that does not convert leaves the held value as it was.
      hr = VariantChangeType(converted.Ptr(), &value, 0, valueType_);
      if (FAILED(hr)) return Error().Raise(hr);
    }
    value_ = std::move(converted);
    modified_ = 1;
    return AnnounceChange(previous);
  });
}

HRESULT CKSProperty::AnnounceChange(VariantValue& previous) {
  if (!eventTarget_) return S_OK;
  HRESULT hr = eventTarget_->PropertyChanged(ownerIdText_.Get(), static_cast<DKSProperty*>(this));
  if (SUCCEEDED(hr)) return S_OK;
  Error().TakeOver(hr, eventTarget_);
  modified_ = 0;
  value_ = std::move(previous);
  return hr;
}

HRESULT CKSProperty::RaiseReadOnly() {
  BStr name;
  HRESULT hr = definition_->get_DisplayName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, definition_.Get());
  return Error().Raise(KSOM_E_PROPERTYISREADONLY, 0, name.Get() ? name.Get() : u"");
}

HRESULT CKSProperty::get_IsModified(VARIANT_BOOL* modified) {
  if (!modified) return Error().Raise(E_INVALIDARG);
  *modified = modified_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSProperty::get_IsNull(VARIANT_BOOL* isNull) {
  if (!isNull) return Error().Raise(E_INVALIDARG);
  *isNull = value_.Type() == VT_NULL ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSProperty::get_IsReadOnly(VARIANT_BOOL* readOnly) {
  if (!readOnly) return Error().Raise(E_INVALIDARG);
  *readOnly = VARIANT_FALSE;
  if (!owner_) return Error().Raise(E_UNEXPECTED);
  LONG flags = 0;
  HRESULT hr = owner_->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
  bool result = (flags & kReadOnlyObject) != 0;
  if (!result) {
    if (effectivityType_ < 0 || effectivityType_ > 5) return Error().Raise(E_INVALIDARG);
    if (effectivityType_ == kVersionedEffectivity && (flags & kVersionedObject)) {
      hr = IsVersionedValueReadOnly(&result);
      if (FAILED(hr)) return hr;
    }
  }
  *readOnly = result ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A versioned value is written only in the user context in which the owner was last changed.
HRESULT CKSProperty::IsVersionedValueReadOnly(bool* readOnly) {
  *readOnly = true;
  ComPtr<IKSSection> section;
  HRESULT hr = owner_->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
  ComPtr<IKSContext> context;
  hr = section->get_Context(&context);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  VARIANT_BOOL userMode = VARIANT_FALSE;
  hr = context->get_IsUserMode(&userMode);
  if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
  if (!userMode) return S_OK;
  bool own = false;
  hr = IsOwnersLastContext(section.Get(), context.Get(), &own);
  if (SUCCEEDED(hr)) *readOnly = !own;
  return hr;
}

HRESULT CKSProperty::IsOwnersLastContext(IKSSection* section, IKSContext* context, bool* own) {
  *own = false;
  BStr idText;
  HRESULT hr = context->get_ID(&idText);
  if (FAILED(hr)) return Error().TakeOver(hr, context);
  GUID contextId{};
  hr = section->IdFromString(idText.Get() ? idText.Get() : u"", &contextId);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSItem> item;
  hr = owner_->GetOwnItemNoHybrid(&item);
  if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
  GUID lastContext{};
  hr = KsLastContextId(Error(), true, item.Get(), nullptr, 0, &lastContext);
  if (FAILED(hr)) return hr;
  *own = contextId == lastContext;
  return S_OK;
}
