// The waiting list as receiver of its collection's events: the priorities of the listed documents and the owner's
// count follow each change while the changing call runs.
#include "CKSWaitingList.h"

#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr OLECHAR kDocumentSet[] = u"KSDocumentPropertySet";
constexpr OLECHAR kWaitingCount[] = u"_PET0_LOCAL_NUMOFWAITINGPCS";

// Writes value into name of the document property set of object (a persistent object), on its own level.
HRESULT WriteDocumentValue(CKSError& error, IUnknown* object, const OLECHAR* name, const VARIANT& value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  BStr path;
  if (SUCCEEDED(hr)) hr = KsPropertyPathOfText(error, kDocumentSet, name, &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(extended->SetAttribute(1, 0, path.Get(), value), extended.Get());
}

}  // namespace

HRESULT CKSWaitingList::DetachSink(LONG) { return S_OK; }
HRESULT CKSWaitingList::AfterAdd(LONG, VARIANT*, LONG) { return E_NOTIMPL; }
HRESULT CKSWaitingList::AfterRemove(LONG, VARIANT*) { return E_NOTIMPL; }

HRESULT CKSWaitingList::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSWaitingList::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSWaitingList::ItemAdded(LONG, LONG position, REFIID, IUnknown* item) {
  if (!item) return Error().Raise(E_POINTER);
  ComPtr<IKSDocument> document;
  HRESULT hr = Error().Ask(item, kDocumentIid, document.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = document->put_WaitingPCPriority(position + 1);
  if (FAILED(hr)) return Error().TakeOver(hr, document.Get());
  return Renumber(position + 1);
}

// The priority is cleared where the document keeps it: through the document, as it was written.
HRESULT CKSWaitingList::ItemRemoved(LONG, REFIID, IUnknown* item) {
  if (!item) return Error().Raise(E_POINTER);
  ComPtr<IKSDocument> document;
  HRESULT hr = Error().Ask(item, kDocumentIid, document.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = document->put_WaitingPCPriority(-1);
  if (FAILED(hr)) return Error().TakeOver(hr, document.Get());
  return Renumber(0);
}

HRESULT CKSWaitingList::ItemMoved(LONG, VARIANT*, LONG position, VARIANT* argument) {
  LONG to = position;
  if (argument && argument->vt != VT_EMPTY && argument->vt != VT_ERROR) {
    VariantValue converted;
    HRESULT hr = VariantChangeType(converted.Ptr(), argument, 0, VT_I4);
    if (FAILED(hr)) return Error().Raise(hr);
    to = converted.Get().lVal;
  }
  return Renumber(position < to ? position : to);
}

HRESULT CKSWaitingList::Renumber(LONG from) {
  if (from < 0) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = GetList(false, &list);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->get_Count(&count), list.Get());
  for (LONG i = from; SUCCEEDED(hr) && i < count; ++i) {
    VariantValue index(i), item;
    hr = Error().TakeOverFailure(list->Item(index.Get(), item.Ptr()), list.Get());
    ComPtr<IKSDocument> document;
    if (SUCCEEDED(hr)) hr = DocumentOfItem(item.Get(), &document);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(document->put_WaitingPCPriority(i + 1), document.Get());
  }
  return SUCCEEDED(hr) ? WriteOwnerCount(count) : hr;
}

HRESULT CKSWaitingList::WriteOwnerCount(LONG count) {
  ComPtr<IKSObject> owner;
  HRESULT hr = GetOwnerObject(&owner);
  if (FAILED(hr)) return hr;
  VariantValue value(count);
  return WriteDocumentValue(Error(), owner.Get(), kWaitingCount, value.Get());
}

}  // namespace edm
