#include "CKSProjectWorkflowInterlock.h"

#include "KsInterlockHost.h"

#include "CKSPropertyFilter.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

CKSProjectWorkflowInterlock::CKSProjectWorkflowInterlock(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsProjectInterlockPropertySet), module) {
  InitModelClass(IID_IKSFolderSearchQuery, static_cast<IKSFolderSearchQuery*>(this));
}

CKSProjectWorkflowInterlock::~CKSProjectWorkflowInterlock() { KsDestroyInterlockPart(part_); }

void* CKSProjectWorkflowInterlock::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFolderSearchQuery) {
    return static_cast<IKSFolderSearchQuery*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

void* CKSProjectWorkflowInterlock::GetInterfaceNoAddRef(REFIID iid) {
  if (void* face = KsInterlockPartFace(part_, iid)) return face;
  return CKSEDMBase::GetInterfaceNoAddRef(iid);
}

HRESULT CKSProjectWorkflowInterlock::CreateInstanceDirect(IUnknown* module, IKSFolderSearchQuery** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSProjectWorkflowInterlock(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSProjectWorkflowInterlock::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                               IUnknown* owner, const OLECHAR* name, IKSWorkflowInterlock** out) {
  return KsNewInterlock<CKSProjectWorkflowInterlock>(creator, module, newObject, owner, name, out);
}

HRESULT CKSProjectWorkflowInterlock::InitializeObject(IUnknown* section, IUnknown* object) {
  return KsBindInterlockPart(*this, section, object, true);
}

HRESULT CKSProjectWorkflowInterlock::GetClassID(BSTR* text) {
  return KsInterlockClassIdText(Error(), CLSID_KSProjectWorkflowInterlock, text);
}

// An interlock is part of its project definition, the vault's configuration: its filters, its folder types and its
// switch change only with the right to change the configuration.
HRESULT CKSProjectWorkflowInterlock::get_PropertyFilters(IKSTableViewCollection** filters) {
  if (!filters) return Error().Raise(E_POINTER);
  *filters = nullptr;
  if (!Bound()) return NotBound();
  return KsConfigurationCollection(*this, kKsPropertyFilterOwnerLink, GUID_NULL, IID_IKSPropertyFilter,
                                   kIdsFilterPropertySet, filters);
}

HRESULT CKSProjectWorkflowInterlock::NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) {
  if (!filter) return Error().Raise(E_INVALIDARG);
  *filter = nullptr;
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, KSEDM_E_WFINTERLOCKNOTINITIALIZED); FAILED(checked)) {
    return checked;
  }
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
  return KsConfigurationCollection(*this, kKsInterlockFolderTypeLink, GUID_NULL, kFolderTypeIid,
                                   kIdsFolderTypePropertySet, types);
}

HRESULT CKSProjectWorkflowInterlock::get_LogicalOr(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsLogicalOrProperty, value);
}

HRESULT CKSProjectWorkflowInterlock::put_LogicalOr(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, KSEDM_E_WFINTERLOCKNOTINITIALIZED); FAILED(checked)) {
    return checked;
  }
  return PutPropertyBool(kIdsLogicalOrProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
