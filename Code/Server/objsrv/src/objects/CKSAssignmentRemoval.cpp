#include "CKSAssignmentRemoval.h"

#include "CKSObject.h"
#include "KsErrorTable.h"

CKSAssignmentRemoval::CKSAssignmentRemoval(CKSObject* enclosure)
    : CKSObjectCounter(static_cast<IInternalKSObject2*>(enclosure)), enclosure_(enclosure) {
  static_cast<IInternalKSObject2*>(enclosure_)->AddRef();
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSCollectionObserver);
  InitTypeInfo(IID_IKSCollectionObserver, static_cast<IKSCollectionObserver*>(this));
}

CKSAssignmentRemoval::~CKSAssignmentRemoval() { static_cast<IInternalKSObject2*>(enclosure_)->Release(); }

void* CKSAssignmentRemoval::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSCollectionObserver) return static_cast<IKSCollectionObserver*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSAssignmentRemoval::ItemAdding(LONG, IDispatch*) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSAssignmentRemoval::ItemRemoving(LONG, IDispatch* object) {
  const HRESULT hr = enclosure_->RemoveAssignment(object);
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IInternalKSObject2*>(enclosure_)) : hr;
}
