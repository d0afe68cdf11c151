// Whether the open section works in a user's own context, and the security entry of the vault's root object that
// governs what other users may do with a user's work list. Anyone who opened the vault reads the entry and their
// rights from it; rewriting it hands out or withdraws rights over every user's work list, so it needs the vault's
// administration right.
#include "repository/CKSDocumentRepository.h"

#include "KsModelIds.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

HRESULT CKSDocumentRepository::get_IsUserMode(VARIANT_BOOL* userMode) {
  return Error().Guard([&] {
    if (!userMode) return Error().Raise(E_INVALIDARG);
    *userMode = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSContext> context;
    HRESULT hr = Section()->get_Context(&context);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    return Error().TakeOverFailure(context->get_IsUserMode(userMode), context.Get());
  });
}

HRESULT CKSDocumentRepository::GetRootSecurity(IKSObjectSecurity** security) {
  *security = nullptr;
  ComPtr<IKSExtendedObject> root;
  if (HRESULT hr = GetRootObject(&root); FAILED(hr)) return hr;
  return Error().Ask(root.Get(), IID_IKSObjectSecurity, security);
}

HRESULT CKSDocumentRepository::get_OtherWLAccessRights(LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    ComPtr<IKSObjectSecurity> security;
    if (HRESULT hr = GetRootSecurity(&security); FAILED(hr)) return hr;
    return Error().TakeOverFailure(security->GetAccessMask(kKsOtherWorkListsSecurity, rights), security.Get());
  });
}

HRESULT CKSDocumentRepository::get_OtherWLSecurityData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_POINTER);
    VariantInit(data);
    ComPtr<IKSObjectSecurity> security;
    if (HRESULT hr = GetRootSecurity(&security); FAILED(hr)) return hr;
    return Error().TakeOverFailure(security->GetSecurityDescriptor(kKsOtherWorkListsSecurity, data),
                                   security.Get());
  });
}

HRESULT CKSDocumentRepository::put_OtherWLSecurityData(VARIANT data) {
  return Error().Guard([&] {
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    ComPtr<IKSObjectSecurity> security;
    if (HRESULT hr = GetRootSecurity(&security); FAILED(hr)) return hr;
    return Error().TakeOverFailure(security->PutSecurityDescriptor(kKsOtherWorkListsSecurity, &data),
                                   security.Get());
  });
}
