// The special stored property-definition collections of the environment and the helper that keeps one collection
// below an owner: found as the owner's one child over a link class, made and linked the first time it is asked
// for. The collection is bound to the model class directly: the vault's registration uses these too, before any
// class of the vault is served in its apartment.
//
// A new collection is made in the caller's section, the one the owner was opened in: this server hands each
// caller one section per vault.
#include "environment/CKSEDMEnvironment.h"

#include "selection/KsSelectionMakers.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsModelIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSelection.h>

namespace edm {

namespace {

// The live member list of a stored collection (a model object).
HRESULT MemberList(CKSError& error, IDispatch* collection, IKSTableViewCollection** members) {
  ComPtr<IKSStoredPropertyDefCollection> stored;
  HRESULT hr = error.Ask(collection, kKsStoredPropertyDefCollectionIid, stored.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(stored->get_PropertyDefs(members), stored.Get());
}

}  // namespace

HRESULT CKSEDMEnvironment::get_ArchivePropertyDefCollection(IDispatch** collection) {
  return SpecialCollection(kKsArchivePropertyDefCollectionLink, true, collection);
}
HRESULT CKSEDMEnvironment::get_PreferredForFolderSearchPropertyDefCollection(IDispatch** collection) {
  return SpecialCollection(kKsFolderSearchPropertyDefCollectionLink, true, collection);
}
HRESULT CKSEDMEnvironment::get_PropertyDefCollectionA(IDispatch** collection) {
  return SpecialCollection(kKsPropertyDefCollectionLinkA, false, collection);
}
HRESULT CKSEDMEnvironment::get_PropertyDefCollectionB(IDispatch** collection) {
  return SpecialCollection(kKsPropertyDefCollectionLinkB, false, collection);
}

HRESULT CKSEDMEnvironment::UserCollectionLink(GUID* link) {
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  BStr user;
  HRESULT hr = section->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  *link = kKsPropertyDefCollectionsLink;
  return KsFoldNameIntoGuid(Error(), user.Get() ? user.Get() : u"", link);
}

HRESULT CKSEDMEnvironment::get_UserStoredPropertyDefCollection(IDispatch** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  GUID link{};
  if (FAILED(hr = UserCollectionLink(&link))) return hr;
  IInternalKSObject2* root = PersistentObject();
  ComPtr<IKSObject> own;
  hr = root->GetUniqueChild(link, &own);
  if (SUCCEEDED(hr) && own) return BindStoredPropertyDefCollection(own.Get(), collection);
  if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOver(hr, root);
  Error().ClearErrorInfo();
  hr = DefaultStoredPropertyDefCollection(collection);
  if (hr == S_OK) return S_OK;
  if (hr == S_FALSE) Error().Raise(KSEDM_E_NODEFAULTSPDC);
  Error().Raise(KSEDM_E_NOUSERPDC, 1);  // the default's failure follows this message
  return KSEDM_E_NOUSERPDC;
}

HRESULT CKSEDMEnvironment::putref_UserStoredPropertyDefCollection(IDispatch* collection) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  GUID link{};
  if (FAILED(hr = UserCollectionLink(&link))) return hr;
  IInternalKSObject2* root = PersistentObject();
  ComPtr<IKSObject> child;
  if (collection) {
    ComPtr<IUnknown> persistent;
    hr = ::KsGetPersistentObjectOf(Error(), collection, &persistent);
    if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, child.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  // The link is the caller's own: the environment sets it whatever the caller may change of the environment.
  return AsEnvironment([&] {
    HRESULT done = root->RemoveUniqueChild(link);
    if (FAILED(done)) return Error().TakeOver(done, root);
    if (child && FAILED(done = root->AddRelation(nullptr, child.Get(), link, 0))) {
      GetSection()->Abort();  // the caller's former collection is gone already
      return Error().TakeOver(done, root);
    }
    return S_OK;
  });
}

HRESULT CKSEDMEnvironment::SpecialCollection(REFGUID link, bool copyDefault, IDispatch** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> owner;
  hr = Error().Ask(PersistentObject(), IID_IKSObject, owner.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return GetStoredPropertyDefCollection(owner.Get(), link, copyDefault, out);
}

HRESULT CKSEDMEnvironment::GetStoredPropertyDefCollection(IKSObject* owner, REFGUID link, bool copyDefault,
                                                          IDispatch** collection) {
  if (!collection) return Error().Raise(E_POINTER);
  *collection = nullptr;
  if (!owner) return Error().Raise(E_INVALIDARG);
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  for (int attempt = 0;; ++attempt) {
    ComPtr<IKSObject> child;
    HRESULT hr = owner->GetUniqueChild(link, &child);
    if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) return BindStoredPropertyDefCollection(child.Get(), collection);
    if (hr != KSOM_E_CANNOTGETUNIQUECHILD || attempt > 0) return Error().TakeOver(hr, owner);
    Error().ClearErrorInfo();
    hr = CreateStoredPropertyDefCollection(owner, link, copyDefault);
    if (FAILED(hr)) return hr;
  }
}

HRESULT CKSEDMEnvironment::BindStoredPropertyDefCollection(IKSObject* object, IDispatch** collection) {
  if (!collection) return Error().Raise(E_POINTER);
  *collection = nullptr;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> made;
  HRESULT hr = KsCreateStoredPropertyDefCollection(Module(), &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  hr = Error().Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->InitializeObject(GetSection(), object), persist.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), kKsStoredPropertyDefCollectionIid, collection);
}

HRESULT CKSEDMEnvironment::DefaultStoredPropertyDefCollection(IDispatch** collection) {
  *collection = nullptr;
  IInternalKSObject2* root = PersistentObject();
  if (!root) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IKSObject> child;
  HRESULT hr = root->GetUniqueChild(kKsDefaultPropertyDefCollectionLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  return BindStoredPropertyDefCollection(child.Get(), collection);
}

HRESULT CKSEDMEnvironment::CreateStoredPropertyDefCollection(IKSObject* owner, REFGUID link, bool copyDefault) {
  ComPtr<IDispatch> made;
  HRESULT hr = NewSystemStoredPropertyDefCollection(nullptr, &made);
  if (FAILED(hr)) return hr;
  // The environment made the collection: from here on a failure must not leave it half made in the transaction.
  if (copyDefault) hr = CopyDefaultItems(made.Get());
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = ::KsGetPersistentObjectOf(Error(), made.Get(), &persistent);
  ComPtr<IKSObject> child;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, child.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = AsEnvironment([&] { return Error().TakeOverFailure(owner->AddRelation(nullptr, child.Get(), link, 1), owner); });
  }
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The default collection's items appended to target's in their order; a vault without a default gives none.
HRESULT CKSEDMEnvironment::CopyDefaultItems(IDispatch* target) {
  ComPtr<IDispatch> source;
  HRESULT hr = DefaultStoredPropertyDefCollection(&source);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  ComPtr<IKSTableViewCollection> from, to;
  hr = MemberList(Error(), source.Get(), &from);
  if (SUCCEEDED(hr)) hr = MemberList(Error(), target, &to);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(from->get_Count(&count), from.Get());
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VariantValue index(i);
    VariantValue item;
    hr = Error().TakeOverFailure(from->Item(index.Get(), item.Ptr()), from.Get());
    if (SUCCEEDED(hr) && item.Get().vt != VT_DISPATCH) hr = Error().Raise(E_POINTER);
    if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, to.Get(), item.Get().pdispVal, -1);
  }
  return hr;
}

}  // namespace edm
