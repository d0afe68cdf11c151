// The vault's users: the accounts that have a work list in some work area of the vault, and those accounts (or
// every user the user database knows) with the names under which they are shown.
#include "repository/CKSDocumentRepository.h"

#include "KsModelIds.h"
#include "edm/KsRealUsers.h"
#include "edm/KsUserDatabaseUsers.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kInternalNamePath[] = u"CommonPropertySet._INTERNALNAME";

}  // namespace

HRESULT CKSDocumentRepository::GetServerUsers(VARIANT* users) {
  return Error().Guard([&] {
    if (!users) return Error().Raise(E_INVALIDARG);
    VariantInit(users);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSObject> workArea;
    HRESULT hr = GetRootWorkArea(&workArea);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> own, areas, contexts, real;
    hr = workArea->GetParentsQuery(&own);
    if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, workArea.Get());
    // Every work area at any depth below the root one, the root one included, and their users' contexts.
    if (FAILED(hr = own->Navigate5(kKsSubContextLink, 0, &areas))) return Error().TakeOver(hr, own.Get());
    if (FAILED(hr = areas->Navigate1(kKsUserContextLink, 0, &contexts))) return Error().TakeOver(hr, areas.Get());
    if (FAILED(hr = edm::KsQueryRealUsers(Error(), contexts.Get(), &real))) return hr;
    BStr path(kInternalNamePath);
    BSTR paths[] = {path.Get()};
    VariantValue names;
    if (FAILED(hr = real->ReadValues(nullptr, names.Ptr(), 1, paths, 0, 0, 0))) return Error().TakeOver(hr, real.Get());
    names.Detach(users);
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::GetServerUsersEx(VARIANT_BOOL allUsers, LONG options, VARIANT* users) {
  return Error().Guard([&] {
    if (!users) return Error().Raise(E_POINTER);
    VariantInit(users);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    VariantValue list;
    if (allUsers) {
      list.Ptr()->vt = VT_ERROR;
      list.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    } else if (HRESULT hr = GetServerUsers(list.Ptr()); FAILED(hr)) {
      return hr;
    }
    return ListUserDatabaseUsers(list.Get(), options, users);
  });
}

HRESULT CKSDocumentRepository::GetServerUsers2(VARIANT_BOOL allUsers, VARIANT_BOOL second, VARIANT* users) {
  return GetServerUsersEx(allUsers, second ? 5 : 4, users);
}

HRESULT CKSDocumentRepository::ListUserDatabaseUsers(const VARIANT& list, LONG options, VARIANT* users) {
  return edm::KsListUserDatabaseUsers(Error(), this, list, options, users);
}
