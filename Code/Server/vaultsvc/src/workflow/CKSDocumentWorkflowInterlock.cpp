#include "CKSDocumentWorkflowInterlock.h"

#include "KsInterlockHost.h"

#include "edm/KsSearchIds.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <new>

namespace edm {

CKSDocumentWorkflowInterlock::CKSDocumentWorkflowInterlock(IUnknown* module)
    : CKSDocumentFilter(static_cast<LONG>(kIdsDocumentInterlockPropertySet), module) {
  InitModelClass(IID_IKSSearchQuery, static_cast<IKSSearchQuery*>(this));
}

CKSDocumentWorkflowInterlock::~CKSDocumentWorkflowInterlock() { KsDestroyInterlockPart(part_); }

void* CKSDocumentWorkflowInterlock::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSSearchQuery || iid == IID_IKSDocumentFilter) {
    return static_cast<IKSSearchQuery*>(this);
  }
  return CKSDocumentFilter::GetInterface(iid);
}

void* CKSDocumentWorkflowInterlock::GetInterfaceNoAddRef(REFIID iid) {
  if (void* face = KsInterlockPartFace(part_, iid)) return face;
  return CKSDocumentFilter::GetInterfaceNoAddRef(iid);
}

HRESULT CKSDocumentWorkflowInterlock::CreateInstanceDirect(IUnknown* module, IKSSearchQuery** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSDocumentWorkflowInterlock(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSDocumentWorkflowInterlock::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                IUnknown* owner, const OLECHAR* name, IKSWorkflowInterlock** out) {
  return KsNewInterlock<CKSDocumentWorkflowInterlock>(creator, module, newObject, owner, name, out);
}

HRESULT CKSDocumentWorkflowInterlock::InitializeObject(IUnknown* section, IUnknown* object) {
  return KsBindInterlockPart(*this, section, object, false);
}

HRESULT CKSDocumentWorkflowInterlock::GetClassID(BSTR* text) {
  return KsInterlockClassIdText(Error(), CLSID_KSDocumentWorkflowInterlock, text);
}

// ---- Document filter

// An interlock is part of its project definition, the vault's configuration: its writes need the right to change
// the configuration, and so do the Add and Remove of its lists (its property filters' own writes are checked by
// the filters).
HRESULT CKSDocumentWorkflowInterlock::GuardList(HRESULT made, IDispatch** list) {
  if (FAILED(made)) return made;
  const HRESULT hr = KsGuardConfigurationList(*this, *list);
  if (FAILED(hr)) {
    (*list)->Release();
    *list = nullptr;
  }
  return hr;
}

HRESULT CKSDocumentWorkflowInterlock::get_PropertyFilters(IDispatch** filters) {
  return Bound() ? GuardList(FilterPropertyFilters(filters), filters) : NotBound(filters);
}

HRESULT CKSDocumentWorkflowInterlock::NewPropertyFilter(BSTR name, IDispatch** filter) {
  if (!Bound()) return NotBound(filter);
  if (const HRESULT checked = KsCheckConfigurationChange(*this); FAILED(checked)) return checked;
  return FilterNewPropertyFilter(name, filter);
}

HRESULT CKSDocumentWorkflowInterlock::GetPropertyFilter(BSTR id, IDispatch** filter) {
  return Bound() ? FilterGetPropertyFilter(id, filter) : NotBound(filter);
}

HRESULT CKSDocumentWorkflowInterlock::get_DocumentTypes(IDispatch** types) {
  return Bound() ? GuardList(FilterDocumentTypes(types), types) : NotBound(types);
}

HRESULT CKSDocumentWorkflowInterlock::get_ShowOutOfScopeDocs(VARIANT_BOOL* show) {
  if (!show) return Error().Raise(E_POINTER);
  return Bound() ? FilterGetShowOutOfScopeDocs(show) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::put_ShowOutOfScopeDocs(VARIANT_BOOL show) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = KsCheckConfigurationChange(*this); FAILED(checked)) return checked;
  return FilterPutShowOutOfScopeDocs(show);
}

HRESULT CKSDocumentWorkflowInterlock::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  if (!logicalOr) return Error().Raise(E_POINTER);
  return Bound() ? CKSDocumentFilter::get_LogicalOr(logicalOr) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::put_LogicalOr(VARIANT_BOOL logicalOr) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = KsCheckConfigurationChange(*this); FAILED(checked)) return checked;
  return CKSDocumentFilter::put_LogicalOr(logicalOr);
}

HRESULT CKSDocumentWorkflowInterlock::get_Wildcard(BSTR* pattern) {
  if (!pattern) return Error().Raise(E_POINTER);
  *pattern = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsWildcard, pattern);
}

HRESULT CKSDocumentWorkflowInterlock::put_Wildcard(BSTR pattern) {
  if (!Bound()) return NotBound();
  if (const HRESULT checked = KsCheckConfigurationChange(*this); FAILED(checked)) return checked;
  return PutPropertyString(kIdsWildcard, pattern ? pattern : u"");
}

}  // namespace edm
