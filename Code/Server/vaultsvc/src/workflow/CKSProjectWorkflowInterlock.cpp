#include "CKSProjectWorkflowInterlock.h"

#include "CKSPropertyFilter.h"
#include "KsNewOwnedPart.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowObjects.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

CKSProjectWorkflowInterlock::CKSProjectWorkflowInterlock(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsProjectInterlockPropertySet), module) {
  InitModelClass(IID_IKSFolderSearchQuery, static_cast<IKSFolderSearchQuery*>(this));
}

CKSProjectWorkflowInterlock::~CKSProjectWorkflowInterlock() { part_.Reset(); }

void* CKSProjectWorkflowInterlock::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFolderSearchQuery) {
    return static_cast<IKSFolderSearchQuery*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

void* CKSProjectWorkflowInterlock::GetInterfaceNoAddRef(REFIID iid) {
  // The part's faces, with a reference on the part; none while unbound.
  if (part_ && (iid == IID_IKSWorkflowInterlock || iid == IID_IKSWFInterlockEvaluationResult)) {
    void* face = nullptr;
    return SUCCEEDED(part_->QueryInterface(iid, &face)) ? face : nullptr;
  }
  return CKSEDMBase::GetInterfaceNoAddRef(iid);
}

HRESULT CKSProjectWorkflowInterlock::CreateInstanceDirect(IUnknown* module, IKSFolderSearchQuery** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSProjectWorkflowInterlock(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSProjectWorkflowInterlock::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                               IUnknown* owner, const OLECHAR* name, IKSWorkflowInterlock** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSProjectWorkflowInterlock> made;
  made.Attach(new (std::nothrow) CKSProjectWorkflowInterlock(module));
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

HRESULT CKSProjectWorkflowInterlock::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  part_.Reset();  // a new binding forgets the last evaluation
  ComPtr<CKSWorkflowInterlock> part;
  part.Attach(new (std::nothrow) CKSWorkflowInterlock(Module(), true));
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

HRESULT CKSProjectWorkflowInterlock::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_KSProjectWorkflowInterlock, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSProjectWorkflowInterlock::get_PropertyFilters(IKSTableViewCollection** filters) {
  if (!filters) return Error().Raise(E_POINTER);
  *filters = nullptr;
  if (!Bound()) return NotBound();
  return KsOwnedCollection(*this, kKsPropertyFilterOwnerLink, GUID_NULL, IID_IKSPropertyFilter, kIdsFilterPropertySet,
                           filters);
}

HRESULT CKSProjectWorkflowInterlock::NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) {
  if (!filter) return Error().Raise(E_INVALIDARG);
  *filter = nullptr;
  if (!Bound()) return NotBound();
  return KsNewOwnedPart<CKSPropertyFilter>(*this, kIdsFilterClass, kKsPropertyFilterOwnerLink, name, filter);
}

HRESULT CKSProjectWorkflowInterlock::GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) {
  if (!filter) return Error().Raise(E_POINTER);
  *filter = nullptr;
  if (!Bound()) return NotBound();
  // Only this interlock's filters: another query's filter is changed through its own query.
  return KsOpenOwnedObject(*this, id, kKsPropertyFilterOwnerLink, IID_IKSPropertyFilter,
                           reinterpret_cast<void**>(filter));
}

HRESULT CKSProjectWorkflowInterlock::get_FolderTypes(IKSTableViewCollection** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  if (!Bound()) return NotBound();
  return KsOwnedCollection(*this, kKsInterlockFolderTypeLink, GUID_NULL, kFolderTypeIid, kIdsFolderTypePropertySet,
                           types);
}

HRESULT CKSProjectWorkflowInterlock::get_LogicalOr(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsLogicalOrProperty, value);
}

HRESULT CKSProjectWorkflowInterlock::put_LogicalOr(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsLogicalOrProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
