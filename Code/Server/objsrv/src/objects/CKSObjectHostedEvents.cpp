// The persistent object as host of its collections' event sinks: what a client adds to, removes from or moves
// in a hosted collection becomes links in the store. An ordered collection keeps its order as a chain under
// its second role (this object -> first item -> next item ...), so that the order survives the collection.
#include "CKSObject.h"

#include "CKSEDMBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

namespace {

// A locked object in the chain is unlocked while its chain links change and locked again afterwards (also
// when the change fails on the way).
class LockPause {
 public:
  LockPause() = default;
  LockPause(const LockPause&) = delete;
  LockPause& operator=(const LockPause&) = delete;
  ~LockPause() { (void)End(); }

  HRESULT Begin(IInternalKSObject2* object) {
    LONG locked = 0;
    HRESULT hr = object->IsLocked(&locked, 0, 0);
    if (FAILED(hr) || !locked) return hr;
    hr = object->Unlock(0, 0, 0);
    if (FAILED(hr)) return hr;
    paused_ = object;
    return S_OK;
  }
  HRESULT End() {
    if (!paused_) return S_OK;
    ComPtr<IInternalKSObject2> object = std::move(paused_);
    return object->Lock(0, 0, 0);
  }

 private:
  ComPtr<IInternalKSObject2> paused_;
};

HRESULT InternalFace(CKSError& error, IUnknown* object, ComPtr<IInternalKSObject2>& internal) {
  if (!object) return error.Raise(E_INVALIDARG);
  return error.Ask(object, IID_IInternalKSObject2, &internal);
}

}  // namespace

HRESULT CKSObject::DetachSink(LONG tag) {
  if (tag < 0) return S_OK;
  if (static_cast<size_t>(tag) >= hostedSinks_.size() || !hostedSinks_[tag].collection) {
    return Error().Raise(E_UNEXPECTED);
  }
  hostedSinks_[tag].collection = nullptr;
  return S_OK;
}

HRESULT CKSObject::BeforeRemove(LONG tag, VARIANT* /*item*/, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  if (tag != -1) {
    *allowed = VARIANT_TRUE;
    return S_OK;
  }
  // A role assignment taken away: only a caller who may change the assignments.
  HRESULT hr = CheckAssignmentChange();
  if (FAILED(hr)) *allowed = VARIANT_FALSE;
  return hr;
}

HRESULT CKSObject::ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) {
  if (tag < 0) return S_OK;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (itemIid != IID_IKSObject || static_cast<size_t>(tag) >= hostedSinks_.size()) {
    return Error().Raise(E_UNEXPECTED);
  }
  if (!item) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> added;
  if (FAILED(hr = InternalFace(Error(), item, added))) return hr;
  GUID id{};
  hr = added->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, added.Get());
  const HostedRecord record = hostedSinks_[tag];
  hr = AddRelationCore(GUID_NULL, nullptr, id, added.Get(), record.role, static_cast<short>(record.linkOption));
  if (FAILED(hr) || record.secondRole == GUID_NULL) return hr;
  return LinkHostedItem(record.collection, position, added.Get(), record.secondRole, record.chainFlag);
}

HRESULT CKSObject::ItemRemoved(LONG tag, REFIID /*itemIid*/, IUnknown* item) {
  ComPtr<IInternalKSObject2> removed;
  HRESULT hr = InternalFace(Error(), item, removed);
  if (FAILED(hr)) return hr;
  if (tag == -1) return RemoveAssignmentItem(removed.Get());
  if (tag < 0 || static_cast<size_t>(tag) >= hostedSinks_.size()) return Error().Raise(E_UNEXPECTED);
  const HostedRecord record = hostedSinks_[tag];
  hr = DeleteRelation(nullptr, removed.Get(), record.role);
  if (FAILED(hr) || record.secondRole == GUID_NULL) return hr;
  return UnlinkHostedItem(removed.Get(), record.secondRole, record.chainFlag);
}

HRESULT CKSObject::ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) {
  if (tag < 0) return S_OK;
  if (!item) return Error().Raise(E_INVALIDARG);
  if (static_cast<size_t>(tag) >= hostedSinks_.size()) return Error().Raise(E_UNEXPECTED);
  const HostedRecord record = hostedSinks_[tag];
  if (record.secondRole == GUID_NULL) return S_OK;
  LONG to = position;
  if (argument && V_VT(argument) != VT_EMPTY && V_VT(argument) != VT_ERROR) {
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, argument, 0, VT_I4);
    if (FAILED(hr)) return Error().Raise(hr);
    to = V_I4(&converted);
  }
  ComPtr<IUnknown> held;
  if (!KsGetUnknownOfVariant(item, &held) || !held) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), held.Get(), &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> moved;
  if (FAILED(hr = InternalFace(Error(), persistent.Get(), moved))) return hr;
  hr = UnlinkHostedItem(moved.Get(), record.secondRole, record.chainFlag);
  if (FAILED(hr)) return hr;
  return LinkHostedItem(record.collection, to, moved.Get(), record.secondRole, record.chainFlag);
}

// ---- The chain

HRESULT CKSObject::LinkHostedItem(IUnknown* collection, LONG position, IKSObject* item, REFGUID chainRole,
                                  LONG chainFlag) {
  const short flag = static_cast<short>(chainFlag);
  ComPtr<IInternalKSObject2> inserted;
  HRESULT hr = InternalFace(Error(), item, inserted);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> before;
  if (position <= 0) {
    before = static_cast<IInternalKSObject2*>(this);
  } else {
    ComPtr<IKSTableView2> rows;
    GUID id{};
    ComPtr<IKSObject> object;
    hr = Error().Ask(collection, IID_IKSTableView2, &rows);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(rows->GetRowId(position - 1, &id), rows.Get());
    if (SUCCEEDED(hr)) hr = OpenById(id, &object);
    if (SUCCEEDED(hr)) hr = InternalFace(Error(), object.Get(), before);
    if (FAILED(hr)) return hr;
  }

  LockPause beforePause;
  hr = Error().TakeOverFailure(beforePause.Begin(before.Get()), before.Get());
  ComPtr<IKSObject> next;
  if (SUCCEEDED(hr)) {
    hr = before->GetUniqueChild(chainRole, &next);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();  // before is the end of the chain
      hr = S_OK;
    } else if (FAILED(hr)) {
      Error().TakeOver(hr, before.Get());
    }
  }
  if (SUCCEEDED(hr) && next) {
    LockPause insertedPause;
    hr = Error().TakeOverFailure(insertedPause.Begin(inserted.Get()), inserted.Get());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(inserted->AddRelation(nullptr, next.Get(), chainRole, flag),
                                                    inserted.Get());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(before->RemoveChild(next.Get(), chainRole), before.Get());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(insertedPause.End(), inserted.Get());
  }
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(before->AddRelation(nullptr, item, chainRole, flag), before.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(beforePause.End(), before.Get());
  if (FAILED(hr)) MarkTransactionFailed();  // several links change together
  return hr;
}

HRESULT CKSObject::UnlinkHostedItem(IKSObject* item, REFGUID chainRole, LONG chainFlag) {
  const short flag = static_cast<short>(chainFlag);
  ComPtr<IInternalKSObject2> unlinked;
  HRESULT hr = InternalFace(Error(), item, unlinked);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> beforeObject;
  ComPtr<IInternalKSObject2> before;
  hr = Error().TakeOverFailure(unlinked->GetUniqueParent(chainRole, &beforeObject), unlinked.Get());
  if (SUCCEEDED(hr)) hr = InternalFace(Error(), beforeObject.Get(), before);
  LockPause itemPause;
  LockPause beforePause;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(itemPause.Begin(unlinked.Get()), unlinked.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(beforePause.Begin(before.Get()), before.Get());
  ComPtr<IKSObject> next;
  if (SUCCEEDED(hr)) {
    hr = unlinked->GetUniqueChild(chainRole, &next);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();  // the item was the end of the chain
      hr = S_OK;
    } else if (FAILED(hr)) {
      Error().TakeOver(hr, unlinked.Get());
    }
  }
  if (SUCCEEDED(hr) && next) {
    hr = Error().TakeOverFailure(before->AddRelation(nullptr, next.Get(), chainRole, flag), before.Get());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(unlinked->RemoveChild(next.Get(), chainRole), unlinked.Get());
  }
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(before->RemoveChild(item, chainRole), before.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(beforePause.End(), before.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(itemPause.End(), unlinked.Get());
  if (FAILED(hr)) MarkTransactionFailed();  // several links change together
  return hr;
}
