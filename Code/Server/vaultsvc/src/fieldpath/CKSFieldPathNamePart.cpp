#include "CKSFieldPathNamePart.h"

#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "privileges/KsConfigurationChange.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED;

}  // namespace

CKSFieldPathNamePart::CKSFieldPathNamePart(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsFieldPathNamePartPropertySet), module) {
  InitModelClass(IID_IKSFieldPathNamePart, static_cast<IKSFieldPathNamePart*>(this));
}

void* CKSFieldPathNamePart::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFieldPathNamePart) {
    return static_cast<IKSFieldPathNamePart*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSFieldPathNamePart::CreateInstanceDirect(IUnknown* module, IKSFieldPathNamePart** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSFieldPathNamePart(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSFieldPathNamePart::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                        IUnknown* definition, const OLECHAR* name, IKSFieldPathNamePart** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSFieldPathNamePart> made;
  made.Attach(new (std::nothrow) CKSFieldPathNamePart(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_FIELDPATHNAMEPARTALREADYEXISTS, kIdsNamePartBaseName,
                          kIdsNamePartDisplayBaseName, kKsFieldPathNamePartsLink, definition);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSFieldPathNamePart*>(made.Detach());
  return S_OK;
}

HRESULT CKSFieldPathNamePart::CheckWrite() { return KsCheckConfigurationWrite(*this, kNotBound); }

HRESULT CKSFieldPathNamePart::GetClassID(BSTR* text) { return KsGetPartClassId(*this, CLSID_KSFieldPathNamePart, text); }

HRESULT CKSFieldPathNamePart::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }
HRESULT CKSFieldPathNamePart::get_DisplayName(BSTR* name) { return KsGetPartDisplayName(*this, kNotBound, name); }
HRESULT CKSFieldPathNamePart::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CKSFieldPathNamePart::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  HRESULT hr = PersistentObject()->PutDisplayName(name ? name : BStr(u"").Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSFieldPathNamePart::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  if (!Bound()) return Error().Raise(kNotBound);
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsFieldPathNamePartPropertyLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = child->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(typed.Get(), IID_DKSPropertyDef2, def);
}

HRESULT CKSFieldPathNamePart::put_PropertyDef(IDispatch* def) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  ComPtr<IKSObject> defObject;
  if (def) {
    HRESULT hr = KsGetPersistentObjectInterface(this, def, &defObject);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = PersistentObject()->RemoveUniqueChild(kKsFieldPathNamePartPropertyLink);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    hr = S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (!defObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, defObject.Get(), kKsFieldPathNamePartPropertyLink, 0);
  if (FAILED(hr)) {
    // The old link is gone already: nothing of the change may stay.
    GetSection()->Abort();
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSFieldPathNamePart::get_MinChars(LONG* count) {
  return KsGetPartLong(*this, kNotBound, kIdsMinCharsProperty, count);
}
HRESULT CKSFieldPathNamePart::put_MinChars(LONG count) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsMinCharsProperty, count);
}
HRESULT CKSFieldPathNamePart::get_MaxChars(LONG* count) {
  return KsGetPartLong(*this, kNotBound, kIdsMaxCharsProperty, count);
}
HRESULT CKSFieldPathNamePart::put_MaxChars(LONG count) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsMaxCharsProperty, count);
}
HRESULT CKSFieldPathNamePart::get_Separator(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsSeparatorProperty, text);
}
HRESULT CKSFieldPathNamePart::put_Separator(BSTR text) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsSeparatorProperty, text);
}
HRESULT CKSFieldPathNamePart::get_FillCharacter(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsFillCharacterProperty, text);
}
HRESULT CKSFieldPathNamePart::put_FillCharacter(BSTR text) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsFillCharacterProperty, text);
}
HRESULT CKSFieldPathNamePart::get_IsSequenceNumber(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsIsSequenceNumberProperty, value);
}
HRESULT CKSFieldPathNamePart::put_IsSequenceNumber(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsIsSequenceNumberProperty, value);
}

}  // namespace edm
