#include "CKSNavigationView.h"

#include "CKSNavigationLevel.h"
#include "KsColumnSet.h"
#include "doctype/KsDocTypeIds.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsRenameWithPrivileges.h"
#include "edm/KsSearchIds.h"
#include "edm/KsSectionEnvironment.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <vaultsvc/KsEnvironment.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

const char16_t* const kUsePrivilegeKeys[] = {u"PRIVILEGE_NAVIGATIONVIEW_USE"};

}  // namespace

CKSNavigationView::CKSNavigationView(IUnknown* module)
    : CKSDocumentFilter(static_cast<LONG>(kIdsNavigationViewPropertySet), module) {
  InitModelClass(IID_IKSNavigationView, static_cast<IKSNavigationView3*>(this));
}

void* CKSNavigationView::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocumentFilter || iid == IID_IKSNavigationView ||
      iid == IID_IKSNavigationView2 || iid == IID_IKSNavigationView3) {
    return static_cast<IKSNavigationView3*>(this);
  }
  if (iid == IID_IKSSearchArea) return static_cast<IKSSearchArea*>(this);
  return CKSDocumentFilter::GetInterface(iid);
}

HRESULT CKSNavigationView::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSNavigationView* made = new (std::nothrow) CKSNavigationView(module);
  *out = made ? static_cast<IKSNavigationView3*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSNavigationView::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                     const OLECHAR* name, IKSNavigationView** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSNavigationView> made;
  made.Attach(new (std::nothrow) CKSNavigationView(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, kIdsNavigationViewBaseName,
                          kIdsNavigationViewDisplayBaseName, kKsNavigationViewsLink, owner);
  }
  if (SUCCEEDED(hr)) {
    ComPtr<IDispatch> columns;
    hr = made->get_PropertyDefCollection(&columns);
    // The stored column sets are made by the environment; while it cannot make them the view gets its set on
    // first use.
    if (hr == E_NOTIMPL) {
      made->Error().ClearErrorInfo();
      hr = S_OK;
    }
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSNavigationView3*>(made.Detach());
  return S_OK;
}

HRESULT CKSNavigationView::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsNavigationViewClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Document filter

HRESULT CKSNavigationView::get_PropertyFilters(IDispatch** filters) {
  return Bound() ? FilterPropertyFilters(filters) : NotBound(filters);
}

HRESULT CKSNavigationView::NewPropertyFilter(BSTR name, IDispatch** filter) {
  return Bound() ? FilterNewPropertyFilter(name, filter) : NotBound(filter);
}

HRESULT CKSNavigationView::GetPropertyFilter(BSTR id, IDispatch** filter) {
  return Bound() ? FilterGetPropertyFilter(id, filter) : NotBound(filter);
}

HRESULT CKSNavigationView::get_DocumentTypes(IDispatch** types) {
  return Bound() ? FilterDocumentTypes(types) : NotBound(types);
}

HRESULT CKSNavigationView::get_ShowOutOfScopeDocs(VARIANT_BOOL* show) {
  HRESULT hr = Start(show);
  return SUCCEEDED(hr) ? FilterGetShowOutOfScopeDocs(show) : hr;
}

HRESULT CKSNavigationView::put_ShowOutOfScopeDocs(VARIANT_BOOL show) {
  return Bound() ? FilterPutShowOutOfScopeDocs(show) : NotBound();
}

HRESULT CKSNavigationView::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  HRESULT hr = Start(logicalOr);
  return SUCCEEDED(hr) ? CKSDocumentFilter::get_LogicalOr(logicalOr) : hr;
}

HRESULT CKSNavigationView::put_LogicalOr(VARIANT_BOOL logicalOr) {
  return Bound() ? CKSDocumentFilter::put_LogicalOr(logicalOr) : NotBound();
}

HRESULT CKSNavigationView::GetPropertyDefs(IDispatch** definitions) {
  return Bound() ? CKSDocumentFilter::GetPropertyDefs(definitions) : NotBound(definitions);
}

// ---- Names

HRESULT CKSNavigationView::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSNavigationView::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSNavigationView::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsNavigationViewsLink, text, KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, FALSE);
  return hr == KSEDM_E_NAVIGATIONVIEWALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSNavigationView::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  return KsRenameWithPrivileges(*this, kKsNavigationViewsLink, KSEDM_E_NAVIGATIONVIEWALREADYEXISTS,
                                kUsePrivilegeKeys, std::size(kUsePrivilegeKeys), name ? name : u"");
}

HRESULT CKSNavigationView::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

// ---- Levels

HRESULT CKSNavigationView::get_Levels(IKSTableViewCollection** levels) {
  HRESULT hr = Start(levels);
  if (FAILED(hr)) return hr;
  return KsOwnedCollection(*this, kKsNavigationLevelsLink, kKsNextNavigationLevelLink, IID_IKSNavigationLevel,
                           kIdsNavigationLevelPropertySet, levels);
}

HRESULT CKSNavigationView::NewLevel(BSTR name, IKSNavigationLevel** level) {
  HRESULT hr = Start(level);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = KsCreateObjectOfClass(*this, kIdsNavigationLevelClass, &object))) return hr;
  ComPtr<IKSNavigationLevel> made;
  hr = CKSNavigationLevel::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> levels;
  hr = get_Levels(&levels);
  if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, levels.Get(), made.Get(), -1);
  if (SUCCEEDED(hr)) *level = made.Detach();
  return hr;
}

// Only this view's own levels: another view's level is changed through its own view.
HRESULT CKSNavigationView::GetLevel(BSTR id, IKSNavigationLevel** level) {
  HRESULT hr = Start(level);
  if (FAILED(hr)) return hr;
  return KsOpenOwnedObject(*this, id, kKsNavigationLevelsLink, IID_IKSNavigationLevel,
                           reinterpret_cast<void**>(level));
}

HRESULT CKSNavigationView::get_FirstLevel(IKSNavigationLevel** level) {
  HRESULT hr = Start(level);
  return SUCCEEDED(hr) ? KsNextNavigationLevel(*this, level) : hr;
}

// ---- Settings

HRESULT CKSNavigationView::get_Environment(IDispatch** environment) {
  HRESULT hr = Start(environment);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> found;
  hr = KsGetSectionEnvironment(Error(), GetSection(), &found);
  if (SUCCEEDED(hr)) *environment = found.Detach();
  return hr;
}

HRESULT CKSNavigationView::put_AllowHistoryMode(VARIANT_BOOL allow) {
  return Bound() ? PutPropertyBool(kIdsAllowHistoryMode, allow ? VARIANT_TRUE : VARIANT_FALSE) : NotBound();
}

HRESULT CKSNavigationView::get_AllowHistoryMode(VARIANT_BOOL* allow) {
  HRESULT hr = Start(allow);
  return SUCCEEDED(hr) ? GetPropertyBool(kIdsAllowHistoryMode, allow) : hr;
}

HRESULT CKSNavigationView::put_FlexibleDepth(VARIANT_BOOL flexible) {
  return Bound() ? PutPropertyBool(kIdsFlexibleDepth, flexible ? VARIANT_TRUE : VARIANT_FALSE) : NotBound();
}

HRESULT CKSNavigationView::get_FlexibleDepth(VARIANT_BOOL* flexible) {
  HRESULT hr = Start(flexible);
  return SUCCEEDED(hr) ? GetPropertyBool(kIdsFlexibleDepth, flexible) : hr;
}

HRESULT CKSNavigationView::get_PropertyDefCollection(IDispatch** collection) {
  if (!Bound()) return NotBound(collection);
  return KsColumnSet(*this, kKsNavigationViewColumnsLink, collection);
}

HRESULT CKSNavigationView::put_SearchArea(LONG area, BSTR folderPath) {
  if (!Bound()) return NotBound();
  if (area < 0 || area > 2) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyLong(kIdsSearchArea, area);
  return SUCCEEDED(hr) ? PutPropertyString(kIdsLimitToFolderPath, folderPath ? folderPath : u"") : hr;
}

HRESULT CKSNavigationView::get_SearchArea(LONG* area) {
  HRESULT hr = Start(area);
  return SUCCEEDED(hr) ? GetPropertyLong(kIdsSearchArea, area) : hr;
}

HRESULT CKSNavigationView::get_LimitToFolderPath(BSTR* folderPath) {
  HRESULT hr = Start(folderPath);
  return SUCCEEDED(hr) ? GetPropertyString(kIdsLimitToFolderPath, folderPath) : hr;
}

}  // namespace edm
