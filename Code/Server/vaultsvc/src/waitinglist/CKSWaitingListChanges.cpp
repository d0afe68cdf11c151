// The changes of a waiting list: each checks the caller's privilege on the owner, changes the list's live
// collection (whose events renumber the documents and count them on the owner) and stamps the list as modified.
#include "CKSWaitingList.h"

#include "CKSCollectionEventSink.h"
#include "KsModelIds.h"
#include "KsWaitingListNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsEnvironment.h>

namespace edm {

namespace {

// Fixed-workflow statuses of a document that may wait: released and created.
constexpr LONG kStatusReleased = 1;
constexpr LONG kStatusCreated = 1024;
// The stored column set the list is read with.
constexpr OLECHAR kColumnSetName[] = u"ProjectCopiesPropertyDefCollection";
// The list's own number for its subscription to its collection.
constexpr LONG kListTag = 0;

}  // namespace

HRESULT CKSWaitingList::CheckChangePrivilege() {
  ComPtr<IKSObject> owner;
  HRESULT hr = GetOwnerObject(&owner);
  if (FAILED(hr)) return hr;
  return CheckPrivilegeOn(owner.Get(), kWaitingListPrivilege, 2, E_ACCESSDENIED);
}

// The vault environment's column set of that name. A vault without it is read with the built-in columns: the
// set is a presentation of the rows, and the list must serve on every vault.
HRESULT CKSWaitingList::GetColumns(IUnknown** columns) {
  *columns = nullptr;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> host;
  hr = metaStore->get_Host(&host);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IKSEDMEnvironment> environment;
  if (FAILED(hr = Error().Ask(host.Get(), IID_IKSEDMEnvironment, environment.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IDispatch> sets;
  hr = environment->get_StoredPropertyDefCollections(&sets);
  if (FAILED(hr)) return Error().TakeOver(hr, environment.Get());
  ComPtr<IKSTableViewCollectionBase> named;
  if (FAILED(hr = Error().Ask(sets.Get(), IID_IKSTableViewCollectionBase, named.ReleaseAndGetAddressOf()))) return hr;
  VariantValue key(kColumnSetName), item;
  hr = named->Item(key.Get(), item.Ptr());
  if (hr == KSOM_E_KEYNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, named.Get());
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  ComPtr<IUnknown> set;
  hr = item.Get().pdispVal->QueryInterface(kKsStoredPropertyDefCollectionIid, reinterpret_cast<void**>(&set));
  if (FAILED(hr)) return Error().Raise(E_UNEXPECTED);
  *columns = set.Detach();
  return S_OK;
}

HRESULT CKSWaitingList::GetList(bool subscribe, IKSTableViewCollection** list) {
  *list = nullptr;
  ComPtr<IUnknown> columns;
  HRESULT hr = GetColumns(&columns);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> view;
  hr = PersistentObject()->GetChildrenTable(kKsWaitingListMemberLink, kKsWaitingListOrderLink, kDocumentIid, 1,
                                            columns.Get(), -1, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSTableViewCollection> collection;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, collection.ReleaseAndGetAddressOf()))) return hr;
  if (subscribe) {
    hr = KsAdviseCollectionEvents(Error(), kListTag, kDocumentIid, static_cast<IKSEventSinkHost*>(this),
                                  collection.Get());
    if (FAILED(hr)) return hr;
  }
  *list = collection.Detach();
  return S_OK;
}

// The collection's refusals come before it changes anything; any other failure of a change, or of its stamp
// after it, may leave the list half-changed: the section's transaction is revoked then.
HRESULT CKSWaitingList::Abandon(HRESULT hr) {
  if (FAILED(hr) && hr != KSOM_E_ADDINGNOTALLOWED && hr != KSOM_E_REMOVINGNOTALLOWED) GetSection()->Abort();
  return hr;
}

HRESULT CKSWaitingList::FindKey(IKSTableViewCollection* list, const VARIANT& key, LONG* position) {
  *position = -1;
  HRESULT hr = list->IndexOf(key, position);
  if (hr == KSOM_E_KEYNOTFOUND || (SUCCEEDED(hr) && *position < 0)) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  return Error().TakeOverFailure(hr, list);
}

HRESULT CKSWaitingList::DocumentOfItem(const VARIANT& item, IKSDocument** document) {
  *document = nullptr;
  ComPtr<IUnknown> found;
  HRESULT hr = GetDocumentOfVariant(&item, &found);
  if (FAILED(hr)) return hr;
  return Error().Ask(found.Get(), kDocumentIid, document);
}

// ---- Changes

HRESULT CKSWaitingList::Add(IDispatch* document) {
  if (!Bound()) return NotBound();
  if (!document) return Error().Raise(E_POINTER);
  HRESULT hr = CheckChangePrivilege();
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocumentWorkFlow> workflow;
  if (FAILED(hr = Error().Ask(document, IID_IKSDocumentWorkFlow, workflow.ReleaseAndGetAddressOf()))) return hr;
  LONG status = 0;
  hr = workflow->get_Status(&status);
  if (FAILED(hr)) return Error().TakeOver(hr, workflow.Get());
  if (status != kStatusReleased && status != kStatusCreated) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSTableViewCollection> list;
  if (FAILED(hr = GetList(true, &list))) return hr;
  VARIANT added;
  added.vt = VT_DISPATCH;
  added.pdispVal = document;  // borrowed
  VariantValue none;
  hr = list->Add(added, none.Get(), none.Get(), none.Get());
  if (FAILED(hr)) return Abandon(Error().TakeOver(hr, list.Get()));
  return Abandon(Touch());
}

HRESULT CKSWaitingList::TakeFirst(IDispatch** document) {
  if (!document) return Error().Raise(E_POINTER);
  *document = nullptr;
  if (!Bound()) return NotBound();
  HRESULT hr = CheckChangePrivilege();
  ComPtr<IKSTableViewCollection> list;
  if (SUCCEEDED(hr)) hr = GetList(true, &list);
  if (FAILED(hr)) return hr;
  VariantValue first(static_cast<LONG>(0)), item;
  hr = list->Item(first.Get(), item.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, list.Get());
  // The collection answers a position of an empty list with nothing: the list has no first.
  if (item.Type() == VT_EMPTY) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSDocument> taken;
  if (FAILED(hr = DocumentOfItem(item.Get(), &taken))) return hr;
  hr = list->Remove(first.Get());
  if (FAILED(hr)) return Abandon(Error().TakeOver(hr, list.Get()));
  if (FAILED(hr = Touch())) return Abandon(hr);
  *document = taken.Detach();
  return S_OK;
}

HRESULT CKSWaitingList::Remove(VARIANT key) {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckChangePrivilege();
  ComPtr<IKSTableViewCollection> list;
  if (SUCCEEDED(hr)) hr = GetList(true, &list);
  LONG position = -1;
  if (SUCCEEDED(hr)) hr = FindKey(list.Get(), key, &position);
  if (FAILED(hr)) return hr;
  VariantValue at(position);
  hr = list->Remove(at.Get());
  if (FAILED(hr)) return Abandon(Error().TakeOver(hr, list.Get()));
  return Abandon(Touch());
}

HRESULT CKSWaitingList::Move(VARIANT key, ULONG position) {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckChangePrivilege();
  ComPtr<IKSTableViewCollection> list;
  if (SUCCEEDED(hr)) hr = GetList(true, &list);
  LONG from = -1;
  if (SUCCEEDED(hr)) hr = FindKey(list.Get(), key, &from);
  if (FAILED(hr)) return hr;
  // A place beyond the last is refused before anything moves; the collection moves by an offset.
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return Error().TakeOver(hr, list.Get());
  if (position >= static_cast<ULONG>(count)) return Error().Raise(E_INVALIDARG);
  const LONG offset = static_cast<LONG>(position) - from;
  if (offset != 0) {
    VariantValue at(from);
    hr = list->Move(at.Get(), offset);
    if (FAILED(hr)) return Abandon(Error().TakeOver(hr, list.Get()));
  }
  return Abandon(Touch());
}

}  // namespace edm
