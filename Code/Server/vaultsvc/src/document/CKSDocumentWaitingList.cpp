// The document's waiting list: read (get_WaitingList) or read and made when missing (CreateWaitingList). A new
// list and its link below the document are made and committed in a second section of their own, so that the list
// stands, or is not there at all, whatever becomes of the caller's transaction; the caller's section then opens
// it by its ID.
#include "document/CKSDocument.h"

#include "waitinglist/KsWaitingListMakers.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsSecondSection.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr OLECHAR kWaitingListClass[] = u"KSWaitingList";
// A waiting project copy (a document on a waiting list) owns no waiting list of its own.
constexpr HRESULT kWaitingCopyHasNoList = CV_HR(0x8004212E);

}  // namespace

HRESULT CKSDocument::get_WaitingList(IDispatch** list) {
  return Error().Guard([&] { return GetWaitingList(false, list); });
}

HRESULT CKSDocument::CreateWaitingList(IDispatch** list) {
  return Error().Guard([&] { return GetWaitingList(true, list); });
}

HRESULT CKSDocument::GetWaitingList(bool create, IDispatch** list) {
  if (!list) return Error().Raise(E_POINTER);
  *list = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> found;
  hr = PersistentObject()->GetUniqueChild(kKsWaitingListOwnerLink, &found);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    if (!create) return Error().Raise(KSEDM_E_NOWAITINGLIST);
    GUID id{};
    if (FAILED(hr = HasParentLink(PersistentObject(), kWaitingCopyHasNoList))) return hr;
    if (FAILED(hr = NewWaitingList(&id))) return hr;
    hr = GetSection()->OpenObject(id, &found);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, PersistentObject());
  }
  ComPtr<IDispatch> typed;
  hr = found->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, found.Get());
  ComPtr<IKSWaitingList> waitingList;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSWaitingList, waitingList.ReleaseAndGetAddressOf()))) return hr;
  *list = waitingList.Detach();
  return S_OK;
}

// Everything opened in the second section is released before this returns: the section commits when it goes.
HRESULT CKSDocument::NewWaitingList(GUID* id) {
  GUID documentId{};
  HRESULT hr = PersistentObject()->GetID(&documentId);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSSection> second;
  if (FAILED(hr = KsOpenSecondSection(*this, &second))) return hr;
  ComPtr<IKSObject> document, made;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> cls;
  ComPtr<IDispatch> classFace;
  hr = second->OpenObject(documentId, &document);
  if (SUCCEEDED(hr)) hr = second->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) Error().TakeOver(hr, second.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(metaStore->GetClass(BStr(kWaitingListClass), &cls), metaStore.Get());
  if (SUCCEEDED(hr)) hr = Error().Ask(cls.Get(), IID_IDispatch, classFace.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(second->CreateObject(classFace.Get(), 0, &made), second.Get());
  {
    ComPtr<IKSWaitingList> created;
    if (SUCCEEDED(hr)) hr = KsMakeWaitingList(Error(), Module(), made.Get(), document.Get(), nullptr, &created);
  }
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(document->AddRelation(nullptr, made.Get(), kKsWaitingListOwnerLink, 0),
                                 document.Get());
  }
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(made->GetID(id), made.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(second->Commit(), second.Get());
  if (FAILED(hr)) second->Abort();
  return hr;
}

}  // namespace edm
