#include "waitinglist/KsWaitingListRemoval.h"

#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"
#include "edm/KsPrivilegedAccess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <vaultsvc/KsWaitingList.h>

#include <memory>

namespace edm {

HRESULT KsRemoveFromWaitingList(CKSEDMBase& caller, IKSObject* document) {
  CKSError& error = caller.Error();
  if (!document) return error.Raise(E_INVALIDARG);
  ComPtr<IKSObject> listObject;
  HRESULT hr = document->GetUniqueParent(kKsWaitingListMemberLink, &listObject);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, document);
  std::unique_ptr<CKSPrivilegedAccess> privileged;
  if (FAILED(hr = KsBeginPrivilegedAccess(caller, caller.GetSection(), document, &privileged))) return hr;
  ComPtr<IDispatch> typed;
  hr = error.TakeOverFailure(listObject->GetTypedObject(&typed), listObject.Get());
  ComPtr<IKSWaitingList> list;
  if (SUCCEEDED(hr)) hr = error.Ask(typed.Get(), IID_IKSWaitingList, list.ReleaseAndGetAddressOf());
  BStr id;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(document->GetIDText(&id), document);
  if (SUCCEEDED(hr)) {
    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = id.Get();  // borrowed
    hr = error.TakeOverFailure(list->Remove(key), list.Get());
  }
  KsEndPrivilegedAccess(&privileged);
  return hr;
}

}  // namespace edm
