#include "CKSSafeProperty.h"

#include "CLibrary.h"
#include "KsErrorTable.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

CKSSafeProperty::CKSSafeProperty(CLibrary* library, DKSProperty* value, IKSPropertyEvents* guard)
    : CKSObjectCounter(nullptr), library_(library), value_(value), guard_(guard) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSSafeProperty);
  InitTypeInfo(IID_DKSSafeProperty, static_cast<DKSSafeProperty*>(this));
}

CKSSafeProperty::~CKSSafeProperty() = default;

void* CKSSafeProperty::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSSafeProperty) return static_cast<DKSSafeProperty*>(this);
  return nullptr;
}

HRESULT CKSSafeProperty::CreateInstance(CKSError& error, CLibrary* library, DKSProperty* value,
                                        IKSPropertyEvents* guard, DKSSafeProperty** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!value || !guard) return error.Raise(E_INVALIDARG);
  auto* view = new (std::nothrow) CKSSafeProperty(library, value, guard);
  if (!view) return error.Raise(E_OUTOFMEMORY);
  *out = static_cast<DKSSafeProperty*>(view);  // the creation reference goes to the caller
  return S_OK;
}

HRESULT CKSSafeProperty::Forwarded(HRESULT hr) { return Error().TakeOverFailure(hr, value_.Get()); }

HRESULT CKSSafeProperty::get_InternalName(BSTR* name) { return Forwarded(value_->get_InternalName(name)); }
HRESULT CKSSafeProperty::get_DisplayName(BSTR* name) { return Forwarded(value_->get_DisplayName(name)); }
HRESULT CKSSafeProperty::get_Type(LONG* type) { return Forwarded(value_->get_Type(type)); }
HRESULT CKSSafeProperty::get_Length(SHORT* length) { return Forwarded(value_->get_Length(length)); }
HRESULT CKSSafeProperty::get_EffectivityTypes(LONG* types) { return Forwarded(value_->get_EffectivityTypes(types)); }
HRESULT CKSSafeProperty::get_IsModified(VARIANT_BOOL* modified) { return Forwarded(value_->get_IsModified(modified)); }
HRESULT CKSSafeProperty::get_IsNull(VARIANT_BOOL* isNull) { return Forwarded(value_->get_IsNull(isNull)); }
HRESULT CKSSafeProperty::get_IsReadOnly(VARIANT_BOOL* readOnly) { return Forwarded(value_->get_IsReadOnly(readOnly)); }

HRESULT CKSSafeProperty::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  VARIANT_BOOL allowed = VARIANT_TRUE;
  HRESULT hr = guard_->CanReadProperty(value_.Get(), &allowed);
  // A guard that cannot answer grants nothing.
  if (FAILED(hr) || allowed == VARIANT_FALSE) return Error().Raise(E_ACCESSDENIED);
  return Forwarded(value_->get_Value(value));
}

HRESULT CKSSafeProperty::put_Value(VARIANT value) {
  VariantValue previous;
  HRESULT hr = get_Value(previous.Ptr());
  if (FAILED(hr)) return hr;
  hr = value_->put_Value(value);
  if (FAILED(hr)) return Forwarded(hr);
  hr = guard_->PropertyWritten(value_.Get(), previous.Ptr());
  return Error().TakeOverFailure(hr, guard_.Get());
}
