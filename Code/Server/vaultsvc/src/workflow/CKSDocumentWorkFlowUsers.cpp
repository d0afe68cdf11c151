// Who may be chosen as the document's to-do person: the users with a work list in the vault's root context, and
// those (or every user of the user database) with the names under which they are shown.
#include "workflow/CKSDocumentWorkFlow.h"

#include "workflow/KsDocumentWorkFlowNames.h"
#include "KsModelIds.h"
#include "edm/KsRealUsers.h"
#include "workflow/KsRepositoryOfDocument.h"
#include "edm/KsUserDatabaseUsers.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsedmRepository.h>

namespace edm {

namespace {

constexpr OLECHAR kInternalNamePath[] = u"CommonPropertySet._INTERNALNAME";
// The user database's listing options: names shown as the format says, and every account it answers for.
constexpr LONG kListShownNames = 4, kListEveryAccount = 1;

// The actions that hand the document to a person: the statuses from Initiated to Quick Change.
bool HandsOnToAPerson(LONG action) {
  return action >= kWfInitiated && action <= kWfQuickChange && (action & (action - 1)) == 0;
}

}  // namespace

HRESULT CKSDocumentWorkFlow::GetCandidateUsers(LONG action, VARIANT* users) {
  if (!users) return Error().Raise(E_INVALIDARG);
  VariantInit(users);
  if (!Bound()) return NotBound();
  if (!HandsOnToAPerson(action)) return Error().Raise(E_INVALIDARG);
  // The root context begins every context path of the vault; its user contexts are its users' work lists, of
  // which the shared one and those of the built-in system accounts stand for no person.
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> root, context;
  if (SUCCEEDED(hr) && FAILED(hr = section->get_RootObject(&root))) hr = Error().TakeOver(hr, section.Get());
  if (SUCCEEDED(hr) && FAILED(hr = root->GetUniqueChild(kKsSubContextLink, &context))) {
    hr = Error().TakeOver(hr, root.Get());
  }
  ComPtr<IKSObjectQuery> own, userContexts, real;
  if (SUCCEEDED(hr) && (FAILED(hr = context->GetParentsQuery(&own)) || !own)) {
    hr = FAILED(hr) ? Error().TakeOver(hr, context.Get()) : Error().Raise(E_UNEXPECTED);
  }
  if (SUCCEEDED(hr) && FAILED(hr = own->Navigate1(kKsUserContextLink, 0, &userContexts))) {
    hr = Error().TakeOver(hr, own.Get());
  }
  if (SUCCEEDED(hr)) hr = KsQueryRealUsers(Error(), userContexts.Get(), &real);
  if (FAILED(hr)) return hr;
  BStr path(kInternalNamePath);
  BSTR paths[] = {path.Get()};
  VariantValue names;
  if (FAILED(hr = real->ReadValues(nullptr, names.Ptr(), 1, paths, 0, 0, 0))) return Error().TakeOver(hr, real.Get());
  names.Detach(users);
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::GetToDoPersonChoices(LONG action, VARIANT_BOOL allUsers, VARIANT_BOOL allOfDatabase,
                                                  VARIANT* users) {
  if (!users) return Error().Raise(E_POINTER);
  VariantInit(users);
  if (!Bound()) return NotBound();
  VariantValue accounts;
  HRESULT hr = S_OK;
  if (allUsers) {
    accounts.Ptr()->vt = VT_ERROR;
    accounts.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  } else if (FAILED(hr = GetCandidateUsers(action, accounts.Ptr()))) {
    return hr;
  }
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = KsRepositoryOfDocument(Error(), Owner(), repository.ReleaseAndGetAddressOf()))) return hr;
  const LONG options = kListShownNames | (allOfDatabase ? kListEveryAccount : 0);
  return KsListUserDatabaseUsers(Error(), repository.Get(), accounts.Get(), options, users);
}

}  // namespace edm
