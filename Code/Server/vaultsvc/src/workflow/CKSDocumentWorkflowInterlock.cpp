#include "CKSDocumentWorkflowInterlock.h"

#include "KsSearchIds.h"
#include "KsWorkflowIds.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <new>

namespace edm {

CKSDocumentWorkflowInterlock::CKSDocumentWorkflowInterlock(IUnknown* module)
    : CKSDocumentFilter(static_cast<LONG>(kIdsDocumentInterlockPropertySet), module) {
  InitModelClass(IID_IKSSearchQuery, static_cast<IKSSearchQuery*>(this));
}

CKSDocumentWorkflowInterlock::~CKSDocumentWorkflowInterlock() { part_.Reset(); }

void* CKSDocumentWorkflowInterlock::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSSearchQuery || iid == IID_IKSDocumentFilter) {
    return static_cast<IKSSearchQuery*>(this);
  }
  return CKSDocumentFilter::GetInterface(iid);
}

void* CKSDocumentWorkflowInterlock::GetInterfaceNoAddRef(REFIID iid) {
  // The part's faces, with a reference on the part; none while unbound.
  if (part_ && (iid == IID_IKSWorkflowInterlock || iid == IID_IKSWFInterlockEvaluationResult)) {
    void* face = nullptr;
    return SUCCEEDED(part_->QueryInterface(iid, &face)) ? face : nullptr;
  }
  return CKSDocumentFilter::GetInterfaceNoAddRef(iid);
}

HRESULT CKSDocumentWorkflowInterlock::CreateInstanceDirect(IUnknown* module, IKSSearchQuery** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSDocumentWorkflowInterlock(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSDocumentWorkflowInterlock::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                IUnknown* owner, const OLECHAR* name, IKSWorkflowInterlock** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSDocumentWorkflowInterlock> made;
  made.Attach(new (std::nothrow) CKSDocumentWorkflowInterlock(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(nullptr, newObject);
  CKSError* failed = &made->Error();
  if (SUCCEEDED(hr)) {
    hr = made->part_->InitializeNew(name, owner);
    failed = &made->part_->Error();
  }
  if (FAILED(hr)) {
    creator.AssignFrom(*failed);
    creator.Publish();
    return hr;
  }
  *out = ComPtr<IKSWorkflowInterlock>(static_cast<IKSWorkflowInterlock*>(made->part_.Get())).Detach();
  return S_OK;
}

HRESULT CKSDocumentWorkflowInterlock::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  part_.Reset();  // a new binding forgets the last evaluation
  ComPtr<CKSWorkflowInterlock> part;
  part.Attach(new (std::nothrow) CKSWorkflowInterlock(Module(), false));
  if (!part) return Error().Raise(E_OUTOFMEMORY);
  hr = part->InitPersist(section, object);
  if (FAILED(hr)) {
    Error().AssignFrom(part->Error());
    Error().Publish();
    return hr;
  }
  part_ = std::move(part);
  return S_OK;
}

HRESULT CKSDocumentWorkflowInterlock::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_KSDocumentWorkflowInterlock, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Document filter

HRESULT CKSDocumentWorkflowInterlock::get_PropertyFilters(IDispatch** filters) {
  return Bound() ? FilterPropertyFilters(filters) : NotBound(filters);
}

HRESULT CKSDocumentWorkflowInterlock::NewPropertyFilter(BSTR name, IDispatch** filter) {
  return Bound() ? FilterNewPropertyFilter(name, filter) : NotBound(filter);
}

HRESULT CKSDocumentWorkflowInterlock::GetPropertyFilter(BSTR id, IDispatch** filter) {
  return Bound() ? FilterGetPropertyFilter(id, filter) : NotBound(filter);
}

HRESULT CKSDocumentWorkflowInterlock::get_DocumentTypes(IDispatch** types) {
  return Bound() ? FilterDocumentTypes(types) : NotBound(types);
}

HRESULT CKSDocumentWorkflowInterlock::get_ShowOutOfScopeDocs(VARIANT_BOOL* show) {
  if (!show) return Error().Raise(E_POINTER);
  return Bound() ? FilterGetShowOutOfScopeDocs(show) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::put_ShowOutOfScopeDocs(VARIANT_BOOL show) {
  return Bound() ? FilterPutShowOutOfScopeDocs(show) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  if (!logicalOr) return Error().Raise(E_POINTER);
  return Bound() ? CKSDocumentFilter::get_LogicalOr(logicalOr) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::put_LogicalOr(VARIANT_BOOL logicalOr) {
  return Bound() ? CKSDocumentFilter::put_LogicalOr(logicalOr) : NotBound();
}

HRESULT CKSDocumentWorkflowInterlock::get_Wildcard(BSTR* pattern) {
  if (!pattern) return Error().Raise(E_POINTER);
  *pattern = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsWildcard, pattern);
}

HRESULT CKSDocumentWorkflowInterlock::put_Wildcard(BSTR pattern) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsWildcard, pattern ? pattern : u"");
}

}  // namespace edm
