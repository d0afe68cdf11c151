#include "CKSNavigationLevel.h"

#include "KsModelIds.h"
#include "edm/KsSearchIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <CKSCollectionEventSink.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

// Property type codes that hold byte arrays.
bool IsByteArrayType(LONG type) { return type == 10 || type == 11 || type == 12; }

IUnknown* ObjectOfItem(const VARIANT* item) {
  if (!item) return nullptr;
  const VARIANT* v = item->vt == (VT_VARIANT | VT_BYREF) ? item->pvarVal : item;
  if (!v) return nullptr;
  switch (v->vt) {
    case VT_DISPATCH:
    case VT_UNKNOWN: return v->punkVal;
    case VT_DISPATCH | VT_BYREF:
    case VT_UNKNOWN | VT_BYREF: return v->ppunkVal ? *v->ppunkVal : nullptr;
    default: return nullptr;
  }
}

}  // namespace

CKSNavigationLevel::CKSNavigationLevel(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsNavigationLevelPropertySet), module) {
  InitModelClass(IID_IKSNavigationLevel, static_cast<IKSNavigationLevel*>(this));
}

void* CKSNavigationLevel::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSNavigationLevel) {
    return static_cast<IKSNavigationLevel*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSNavigationLevel::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSNavigationLevel* made = new (std::nothrow) CKSNavigationLevel(module);
  *out = made ? static_cast<IKSNavigationLevel*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSNavigationLevel::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object,
                                                IKSNavigationLevel** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSNavigationLevel> made;
  made.Attach(new (std::nothrow) CKSNavigationLevel(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, object);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSNavigationLevel*>(made.Detach());
  return S_OK;
}

HRESULT CKSNavigationLevel::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* view,
                                      const OLECHAR* name, IKSNavigationLevel** out) {
  ComPtr<IKSNavigationLevel> made;
  HRESULT hr = CreateAndInitialize(creator, module, newObject, &made);
  if (FAILED(hr)) return hr;
  CKSNavigationLevel* level = static_cast<CKSNavigationLevel*>(made.Get());
  hr = level->AssignName(name, KSEDM_E_NAVIGATIONLEVELALREADYEXISTS, kIdsNavigationLevelBaseName,
                         kIdsNavigationLevelDisplayBaseName, kKsNavigationLevelsLink, view);
  if (FAILED(hr)) {
    creator.AssignFrom(level->Error());
    creator.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSNavigationLevel::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsNavigationLevelClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Names and settings

HRESULT CKSNavigationLevel::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSNavigationLevel::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSNavigationLevel::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsNavigationLevelsLink, text, KSEDM_E_NAVIGATIONLEVELALREADYEXISTS, FALSE);
  return hr == KSEDM_E_NAVIGATIONLEVELALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSNavigationLevel::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

HRESULT CKSNavigationLevel::get_IconIndex(LONG* icon) {
  HRESULT hr = Start(icon);
  return SUCCEEDED(hr) ? GetPropertyLong(kIdsLevelIconIndex, icon) : hr;
}

HRESULT CKSNavigationLevel::put_IconIndex(LONG icon) {
  return Bound() ? PutPropertyLong(kIdsLevelIconIndex, icon) : NotBound();
}

HRESULT CKSNavigationLevel::get_IncludeNotCategorised(VARIANT_BOOL* include) {
  HRESULT hr = Start(include);
  return SUCCEEDED(hr) ? GetPropertyBool(kIdsIncludeNotCategorised, include) : hr;
}

HRESULT CKSNavigationLevel::put_IncludeNotCategorised(VARIANT_BOOL include) {
  return Bound() ? PutPropertyBool(kIdsIncludeNotCategorised, include ? VARIANT_TRUE : VARIANT_FALSE) : NotBound();
}

// ---- The chain of levels

HRESULT KsNextNavigationLevel(CKSEDMBase& owner, IKSNavigationLevel** level) {
  CKSError& error = owner.Error();
  ComPtr<IKSObject> next;
  HRESULT hr = owner.PersistentObject()->GetUniqueChild(kKsNextNavigationLevelLink, &next);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    error.ClearErrorInfo();
    return error.Raise(KSEDM_E_NONEXTNAVIGATIONLEVEL);
  }
  if (FAILED(hr)) return error.TakeOver(hr, owner.PersistentObject());
  return CKSNavigationLevel::CreateAndInitialize(error, owner.Module(), next.Get(), level);
}

HRESULT CKSNavigationLevel::get_IsLastLevel(VARIANT_BOOL* last) {
  HRESULT hr = Start(last);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> next;
  hr = PersistentObject()->GetUniqueChild(kKsNextNavigationLevelLink, &next);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    *last = VARIANT_TRUE;
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *last = VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSNavigationLevel::get_NextLevel(IKSNavigationLevel** level) {
  HRESULT hr = Start(level);
  return SUCCEEDED(hr) ? KsNextNavigationLevel(*this, level) : hr;
}

// ---- The level's properties

HRESULT CKSNavigationLevel::get_PropertyDefs(IKSTableViewCollection** definitions) {
  HRESULT hr = Start(definitions);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> collection;
  hr = KsOwnedCollection(*this, kKsNavigationLevelPropertiesLink, GUID_NULL, IID_DKSPropertyDef2,
                         kIdsPropertyDefPropertySet, &collection);
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(Error(), 0, IID_DKSPropertyDef2, static_cast<IKSEventSinkHost*>(this),
                                  collection.Get());
  }
  if (SUCCEEDED(hr)) *definitions = collection.Detach();
  return hr;
}

HRESULT CKSNavigationLevel::BeforeAdd(LONG, VARIANT* item, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  IUnknown* object = ObjectOfItem(item);
  if (!object) return S_OK;
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = Error().Ask(object, IID_DKSPropertyDef2, definition.ReleaseAndGetAddressOf());
  LONG type = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(definition->get_Type(&type), definition.Get());
  if (FAILED(hr)) return hr;
  if (!IsByteArrayType(type)) return S_OK;
  if (allowed) *allowed = VARIANT_FALSE;
  return Error().Raise(DISP_E_BADVARTYPE);
}

HRESULT CKSNavigationLevel::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSNavigationLevel::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }

}  // namespace edm
