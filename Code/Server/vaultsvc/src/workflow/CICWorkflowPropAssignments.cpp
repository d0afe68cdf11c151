#include "CICWorkflowPropAssignments.h"

#include "CICPropertyAssignment.h"
#include "CKSCollectionEventSink.h"
#include "edm/KsEdmStrings.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

// The collection's events reach the list under this tag.
constexpr LONG kAssignmentsTag = 0;

}  // namespace

CICWorkflowPropAssignments::CICWorkflowPropAssignments(IUnknown* owner, IUnknown* module)
    : CKSWorkflowPart(owner, module, 0, KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED) {
  InitModelClass(IID_IICWorkflowPropAssignments, static_cast<IICWorkflowPropAssignments*>(this));
}

HRESULT CICWorkflowPropAssignments::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IICWorkflowPropAssignments) {
    *ppv = static_cast<IICWorkflowPropAssignments*>(this);
  } else if (riid == IID_IKSEventSinkHost) {
    *ppv = static_cast<IKSEventSinkHost*>(this);
  } else if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) {
    // The list's own failures are described by its own error object.
    return CKSBase::QueryInterface(riid, ppv);
  } else {
    return Owner()->QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT CICWorkflowPropAssignments::get_Assignments(IKSTableViewCollection** assignments) {
  if (!assignments) return Error().Raise(E_POINTER);
  *assignments = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsConfigurationCollection(*this, kKsAssignmentOwnerLink, GUID_NULL, IID_IICPropertyAssignment,
                                         kIdsAssignmentPropertySet, &collection);
  if (FAILED(hr)) return hr;
  hr = KsAdviseCollectionEvents(Error(), kAssignmentsTag, IID_IICPropertyAssignment,
                                static_cast<IKSEventSinkHost*>(this), collection.Get());
  if (FAILED(hr)) return hr;
  *assignments = collection.Detach();
  return S_OK;
}

HRESULT CICWorkflowPropAssignments::NewAssignment(IDispatch* def, VARIANT* value, BSTR name,
                                                  IICPropertyAssignment** assignment) {
  if (!assignment) return Error().Raise(E_POINTER);
  *assignment = nullptr;
  // An assignment is part of the workflow definition that holds it, the vault's configuration.
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  // The definition and the property's place under the owner are checked before anything is made, so that a
  // refused assignment leaves no object behind.
  if (!def) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> defObject;
  HRESULT hr = KsGetPersistentObjectOf(Error(), def, defObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> defFace;
  hr = Error().Ask(defObject.Get(), IID_IKSObject, defFace.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  GUID defId{};
  hr = defFace->GetID(&defId);
  if (FAILED(hr)) return Error().TakeOver(hr, defFace.Get());
  hr = CICPropertyAssignment::CheckNotAssigned(*this, PersistentObject(), defId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> collection;
  hr = get_Assignments(&collection);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfClass(*this, kIdsAssignmentClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IICPropertyAssignment> made;
  hr = CICPropertyAssignment::CreateNew(Error(), Module(), object.Get(), PersistentObject(), def, value, name,
                                        &made);
  if (FAILED(hr)) return hr;
  // Adding links the assignment below the owner; the list's BeforeAdd refuses a property already assigned.
  hr = KsAddToOwnedCollection(*this, collection.Get(), made.Get(), -1);
  if (FAILED(hr)) return hr;
  *assignment = made.Detach();
  return S_OK;
}

HRESULT CICWorkflowPropAssignments::GetAssignment(BSTR id, IICPropertyAssignment** assignment) {
  if (!assignment) return Error().Raise(E_POINTER);
  *assignment = nullptr;
  if (!Bound()) return NotBound();
  // Only this owner's assignments: another owner's assignment is changed through its own owner.
  return KsOpenOwnedObject(*this, id, kKsAssignmentOwnerLink, IID_IICPropertyAssignment,
                           reinterpret_cast<void**>(assignment));
}

HRESULT CICWorkflowPropAssignments::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (!item) return Error().Raise(E_INVALIDARG);
  if (tag != kAssignmentsTag) return Error().Raise(E_UNEXPECTED);
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> persistent;
  if (FAILED(KsGetPersistentObjectOfVariant(this, item, &persistent))) return Error().Raise(E_UNEXPECTED);
  GUID defId{};
  HRESULT hr = CICPropertyAssignment::LinkedDefinitionId(*this, persistent.Get(), &defId);
  if (FAILED(hr)) return hr;
  // A refusal is the error; the add fails with it.
  return CICPropertyAssignment::CheckNotAssigned(*this, PersistentObject(), defId);
}

HRESULT CICWorkflowPropAssignments::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

}  // namespace edm
