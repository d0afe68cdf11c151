#include "CKSWaitingList.h"

#include "KsModelIds.h"
#include "edm/KsNowAsDate.h"
#include "KsWaitingListNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <new>

namespace edm {

CKSWaitingList::CKSWaitingList(IUnknown* module) : CKSEDMBase(kIdsWaitingListPropertySet, module) {
  InitModelClass(IID_IKSWaitingList, static_cast<IKSWaitingList*>(this));
}

void* CKSWaitingList::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWaitingList) {
    return static_cast<IKSWaitingList*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSWaitingList::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CKSWaitingList> made;
  made.Attach(new (std::nothrow) CKSWaitingList(nullptr));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, out);
}

HRESULT CKSWaitingList::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* owner,
                                  const OLECHAR* name, IKSWaitingList** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  if (!newObject || !owner) return creator.Raise(E_INVALIDARG);
  ComPtr<CKSWaitingList> made;
  made.Attach(new (std::nothrow) CKSWaitingList(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->Initialize(owner, name);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSWaitingList::Initialize(IKSObject* owner, const OLECHAR* name) {
  // A taken name has no code of its own in the vault server's table: the name is in the message.
  HRESULT hr = AssignName(name, E_UNEXPECTED, kIdsWaitingListName, kIdsWaitingListDisplayName,
                          kKsWaitingListOwnerLink, owner);
  if (FAILED(hr)) return hr;
  BStr user;
  hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = PutPropertyDate(kIdsWaitingListCreated, KsNowAsDate());
  if (SUCCEEDED(hr)) hr = PutPropertyString(kIdsWaitingListCreatedBy, user.Get() ? user.Get() : u"");
  return hr;
}

HRESULT CKSWaitingList::GetClassID(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsWaitingListClassId, buffer, 40)) return E_OUTOFMEMORY;
  *text = SysAllocString(buffer);
  return *text ? S_OK : E_OUTOFMEMORY;
}

// ---- Names and stamps

HRESULT CKSWaitingList::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSWaitingList::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSWaitingList::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSWaitingList::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  return Rename(1, &kKsWaitingListOwnerLink, name, E_UNEXPECTED, FALSE);
}

HRESULT CKSWaitingList::ReadDate(UINT nameId, DATE* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  if (!Bound()) return NotBound();
  return GetPropertyDate(nameId, value);
}

HRESULT CKSWaitingList::ReadText(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(nameId, value);
}

HRESULT CKSWaitingList::get_Created(DATE* created) { return ReadDate(kIdsWaitingListCreated, created); }
HRESULT CKSWaitingList::get_CreatedBy(BSTR* user) { return ReadText(kIdsWaitingListCreatedBy, user); }
HRESULT CKSWaitingList::get_Modified(DATE* modified) { return ReadDate(kIdsWaitingListModified, modified); }
HRESULT CKSWaitingList::get_ModifiedBy(BSTR* user) { return ReadText(kIdsWaitingListModifiedBy, user); }

HRESULT CKSWaitingList::put_Modified(DATE modified) {
  if (!Bound()) return NotBound();
  return PutPropertyDate(kIdsWaitingListModified, modified == 0 ? KsNowAsDate() : modified);
}

HRESULT CKSWaitingList::put_ModifiedBy(BSTR user) {
  if (!Bound()) return NotBound();
  BStr current;
  if (!user || !*user) {
    HRESULT hr = GetSection()->get_User(&current);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    user = current.Get();
  }
  return PutPropertyString(kIdsWaitingListModifiedBy, user ? user : u"");
}

HRESULT CKSWaitingList::Touch() {
  HRESULT hr = put_Modified(0);
  return SUCCEEDED(hr) ? put_ModifiedBy(nullptr) : hr;
}

// ---- Reading the list

HRESULT CKSWaitingList::GetOwnerObject(IKSObject** owner) {
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsWaitingListOwnerLink, owner);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSWaitingList::get_Owner(IDispatch** document) {
  if (!document) return Error().Raise(E_POINTER);
  *document = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> owner;
  HRESULT hr = GetOwnerObject(&owner);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> typed;
  hr = owner->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, owner.Get());
  return Error().Ask(typed.Get(), kDocumentIid, document);
}

HRESULT CKSWaitingList::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_POINTER);
  *count = 0;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = GetList(false, &list);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(list->get_Count(count), list.Get());
}

HRESULT CKSWaitingList::get_Documents(IDispatch** documents) {
  if (!documents) return Error().Raise(E_POINTER);
  *documents = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = GetList(false, &list);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionBase> ordered;
  hr = Error().Ask(list.Get(), IID_IKSTableViewCollectionBase, ordered.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) *documents = ordered.Detach();
  return hr;
}

HRESULT CKSWaitingList::PositionOf(VARIANT key, LONG* position) {
  if (!position) return Error().Raise(E_POINTER);
  *position = -1;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = GetList(true, &list);
  VariantValue item;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->Item(key, item.Ptr()), list.Get());
  ComPtr<IKSDocument> document;
  if (SUCCEEDED(hr)) hr = DocumentOfItem(item.Get(), &document);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(document->get_WaitingPCPriority(position), document.Get());
}

}  // namespace edm
