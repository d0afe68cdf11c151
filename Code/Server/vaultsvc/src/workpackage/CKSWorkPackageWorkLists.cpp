// The work lists of a work package (its real users' contexts) and its work isolation.
#include "CKSWorkPackage.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsRealUsers.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <Security/Accounts.h>
#include <Security/Sid.h>

#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsWorkIsolation = 2913;     // "_PET2_LOCAL_WIM"
constexpr UINT kIdsOnImportDocument = 3010;  // "_PET2_LOCAL_ONIMPORTDOCUMENT"

}  // namespace

HRESULT CKSWorkPackage::get_WorkLists(IDispatch** workLists) {
  return Error().Guard([&] {
    if (!workLists) return Error().Raise(E_INVALIDARG);
    *workLists = nullptr;
    if (!context_) return NotBound();
    ComPtr<IKSObjectQuery> own, users, real;
    HRESULT hr = Object()->GetParentsQuery(&own);
    if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Object());
    if (FAILED(hr = own->Navigate1(kKsUserContextLink, 0, &users))) return Error().TakeOver(hr, own.Get());
    if (FAILED(hr = KsQueryRealUsers(Error(), users.Get(), &real))) return hr;
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = QueryTableView(real.Get(), nullptr, -1, 1, &view))) return hr;
    return Error().Ask(view.Get(), IID_IDispatch, workLists);
  });
}

HRESULT CKSWorkPackage::GetWorkList(BSTR reference, IDispatch** workList) {
  if (!workList) return Error().Raise(E_INVALIDARG);
  *workList = nullptr;
  if (!reference) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  ComPtr<IKSContext> context;
  HRESULT hr = context_->GetContextByID(reference, &context);
  if (FAILED(hr)) return Error().TakeOver(hr, context_.Get());
  return HostOf(context.Get(), IID_IKSWorkList, reinterpret_cast<void**>(workList));
}

// ---- Work isolation

HRESULT CKSWorkPackage::get_WorkIsolationMode(VARIANT_BOOL* isolated) {
  if (!isolated) return Error().Raise(E_INVALIDARG);
  *isolated = VARIANT_FALSE;
  if (!ObjectBound()) return NotBound();
  return GetPropertyBool(kIdsWorkIsolation, isolated);
}

HRESULT CKSWorkPackage::put_WorkIsolationMode(VARIANT_BOOL isolated) {
  return Error().Guard([&] {
    if (!context_) return NotBound();
    ComPtr<IKSContext3> switchable;
    HRESULT hr = Error().Ask(context_.Get(), IID_IKSContext3, switchable.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && FAILED(hr = switchable->put_WorkIsolationMode(isolated ? VARIANT_TRUE : VARIANT_FALSE))) {
      Error().TakeOver(hr, switchable.Get());
    }
    if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsWorkIsolation, isolated ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackage::get_OnImportDocument(LONG* onImport) {
  if (!onImport) return Error().Raise(E_POINTER);
  *onImport = 0;
  if (!ObjectBound()) return NotBound();
  return GetPropertyLong(kIdsOnImportDocument, onImport);
}

HRESULT CKSWorkPackage::put_OnImportDocument(LONG onImport) {
  if (!ObjectBound()) return NotBound();
  VARIANT_BOOL isolated = VARIANT_FALSE;
  HRESULT hr = get_WorkIsolationMode(&isolated);
  return FAILED(hr) ? hr : PutOnImportDocumentUnder(isolated, onImport);
}

HRESULT CKSWorkPackage::PutOnImportDocumentUnder(VARIANT_BOOL isolated, LONG onImport) {
  if (!ObjectBound()) return NotBound();
  const bool allowed = isolated ? (onImport == 0 || onImport == 1) : (onImport == 0 || onImport == 2 || onImport == 3);
  if (!allowed) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsOnImportDocument, onImport);
}

}  // namespace edm
