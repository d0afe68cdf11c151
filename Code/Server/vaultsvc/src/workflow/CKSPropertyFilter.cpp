#include "CKSPropertyFilter.h"

#include "edm/KsPersistentObjects.h"
#include "edm/KsObjectLinks.h"
#include "KsStoredValueProperty.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsStoredValues.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

// A property type without values a filter could compare with.
constexpr LONG kUnfilterableType = 10;

}  // namespace

CKSPropertyFilter::CKSPropertyFilter(IUnknown* module)
    : CKSPropertyFilter(module,
                        Kind{kIdsFilterPropertySet, &IID_IKSPropertyFilter, &CLSID_KSPropertyFilter,
                             KSEDM_E_PROPERTYFILTERNOTINITIALIZED, KSEDM_E_PROPERTYFILTERALREADYEXISTS,
                             KSEDM_E_NOFILTERPROPERTY, &kKsPropertyFilterOwnerLink},
                        nullptr) {}

CKSPropertyFilter::CKSPropertyFilter(IUnknown* module, const Kind& kind, void* dispatchTarget)
    : CKSEDMBase(static_cast<LONG>(kind.propertySetId), module), kind_(kind) {
  InitModelClass(*kind.mainIid, dispatchTarget ? dispatchTarget : static_cast<IKSPropertyFilter*>(this));
}

void* CKSPropertyFilter::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSPropertyFilter) {
    return static_cast<IKSPropertyFilter*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

bool CKSPropertyFilter::IsValidOperator(LONG code) { return (code >= 1 && code <= 15) || (code >= 18 && code <= 23); }

HRESULT CKSPropertyFilter::CreateInstanceDirect(IUnknown* module, IKSPropertyFilter** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSPropertyFilter(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSPropertyFilter::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                     const OLECHAR* name, IKSPropertyFilter** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSPropertyFilter> made;
  made.Attach(new (std::nothrow) CKSPropertyFilter(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_PROPERTYFILTERALREADYEXISTS, kIdsFilterBaseName, kIdsFilterDisplayBaseName,
                          kKsPropertyFilterOwnerLink, owner);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSPropertyFilter*>(made.Detach());
  return S_OK;
}

HRESULT CKSPropertyFilter::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(*kind_.classId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Who may write it

HRESULT CKSPropertyFilter::OwnedByAnInterlock(bool* interlock) {
  // A filter is linked below its owner as it is made (its makers write nothing before), so one linked below
  // nothing the caller can see, or below an object of no model class, is answered as configuration: the check
  // then decides, never a guess that lets the write through.
  *interlock = true;
  ComPtr<IKSObject> owner;
  HRESULT hr = PersistentObject()->GetUniqueParent(*kind_.ownerLink, &owner);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) return S_OK;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  CLSID wrapper{};
  if (FAILED(hr = KsModelClassOf(Error(), owner.Get(), &wrapper))) return hr;
  *interlock = wrapper == CLSID_NULL || wrapper == CLSID_KSDocumentWorkflowInterlock ||
               wrapper == CLSID_KSProjectWorkflowInterlock;
  return S_OK;
}

HRESULT CKSPropertyFilter::CheckWrite() {
  bool configuration = false;
  const HRESULT hr = OwnedByAnInterlock(&configuration);
  if (FAILED(hr) || !configuration) return hr;
  return KsCheckConfigurationChange(*this);
}

// ---- Names

HRESULT CKSPropertyFilter::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSPropertyFilter::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSPropertyFilter::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, kind_.ownerLink, text, kind_.alreadyExists, FALSE);
  // The clash is reported with the owner's name first; the message names only the clashing name.
  if (hr == kind_.alreadyExists) return Error().Raise(hr, 0, text);
  return hr;
}

HRESULT CKSPropertyFilter::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// ---- The property definition

HRESULT CKSPropertyFilter::LinkedDefinition(DKSPropertyDef2** def) {
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsFilterPropertyDefLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) return hr;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = child->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(typed.Get(), IID_DKSPropertyDef2, def);
}

HRESULT CKSPropertyFilter::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_POINTER);
  *def = nullptr;
  if (!Bound()) return NotBound();
  HRESULT hr = LinkedDefinition(def);
  return hr == KSOM_E_CANNOTGETUNIQUECHILD ? Error().Raise(kind_.noProperty) : hr;
}

HRESULT CKSPropertyFilter::putref_PropertyDef(IDispatch* def) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  ComPtr<IKSObject> defObject;
  if (def) {
    LONG type = 0;
    if (SUCCEEDED(KsGetPropertyDefType(this, def, &type)) && type == kUnfilterableType) {
      return Error().Raise(DISP_E_BADVARTYPE);
    }
    Error().ClearErrorInfo();  // a type that cannot be read does not refuse the definition
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOf(Error(), def, persistent.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = Error().Ask(persistent.Get(), IID_IKSObject, defObject.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSObject> current;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsFilterPropertyDefLink, &current);
  if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOver(hr, PersistentObject());
  if (current) {
    hr = PersistentObject()->RemoveChild(current.Get(), kKsFilterPropertyDefLink);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  }
  if (!defObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, defObject.Get(), kKsFilterPropertyDefLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// ---- Operator and value

HRESULT CKSPropertyFilter::get_Operator(LONG* code) {
  if (!code) return Error().Raise(E_INVALIDARG);
  *code = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsOperatorProperty, code);
}

HRESULT CKSPropertyFilter::put_Operator(LONG code) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  if (!IsValidOperator(code)) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsOperatorProperty, code);
}

HRESULT CKSPropertyFilter::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  VariantInit(value);
  if (!Bound()) return NotBound();
  VariantValue stored;
  HRESULT hr = KsReadStoredText(*this, kIdsValueProperty, stored.Ptr(), value);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // no text: VT_NULL
  ComPtr<DKSPropertyDef2> def;
  if (!KsHoldsPlaceholder(stored.Get().bstrVal)) {
    hr = LinkedDefinition(&def);
    if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return hr;
  }
  if (!def) {  // a placeholder, or no property to type the text by
    hr = VariantCopy(value, &stored.Get());
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  return KsTypeStoredText(*this, def.Get(), stored.Get(), value);
}

HRESULT CKSPropertyFilter::put_Value(VARIANT value) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsWriteStoredValue(*this, kIdsValueProperty, &value);
}

}  // namespace edm
