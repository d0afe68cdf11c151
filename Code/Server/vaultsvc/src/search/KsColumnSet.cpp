#include "KsColumnSet.h"

#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsEnvironment.h>

namespace edm {

namespace {

// A new collection made by the environment, linked below owner.
HRESULT CreateColumnSet(CKSEDMBase& owner, REFGUID link, IDispatch** collection) {
  CKSError& error = owner.Error();
  ComPtr<IKSEDMEnvironment> environment;
  HRESULT hr = KsGetSectionEnvironment(error, owner.GetSection(), &environment);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> made;
  hr = environment->NewStoredPropertyDefCollection(nullptr, &made);
  if (FAILED(hr)) return error.TakeOver(hr, environment.Get());
  ComPtr<IPersistKSObject> persist;
  hr = error.Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  ComPtr<IUnknown> object;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persist->GetPersistentObject(&object), made.Get());
  ComPtr<IKSObject> child;
  if (SUCCEEDED(hr)) hr = error.Ask(object.Get(), IID_IKSObject, child.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = owner.PersistentObject()->AddRelation(nullptr, child.Get(), link, 0);
    if (FAILED(hr)) error.TakeOver(hr, owner.PersistentObject());
  }
  if (FAILED(hr)) {
    owner.GetSection()->Abort();  // the environment made the collection already: no half-made column set
    return hr;
  }
  *collection = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT KsColumnSet(CKSEDMBase& owner, REFGUID link, IDispatch** collection) {
  CKSError& error = owner.Error();
  if (!collection) return error.Raise(E_POINTER);
  *collection = nullptr;
  if (!owner.GetSection() || !owner.PersistentObject()) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSObject> child;
  HRESULT hr = owner.PersistentObject()->GetUniqueChild(link, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    error.ClearErrorInfo();
    return CreateColumnSet(owner, link, collection);
  }
  if (FAILED(hr)) return error.TakeOver(hr, owner.PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return error.TakeOver(hr, child.Get());
  return error.Ask(wrapper.Get(), kKsStoredPropertyDefCollectionIid, collection);
}

}  // namespace edm
