#include "upgrade/KsVaultLinkClasses.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <objsrv/KsomDataStore.h>

#include <iterator>

namespace edm {

namespace {

struct LinkClassOption {
  const GUID& link;
  LONG option;
};

constexpr LinkClassOption kCoreLinkClasses[] = {
    {kKsDocumentContainmentLink, 14}, {kKsWorkflowStateLink, 10}, {kKsSelectionMemberLink, 8}};
constexpr LinkClassOption kExtendedLinkClasses[] = {
    {kKsUpgradeRoleLinkA, 22}, {kKsWaitingListLink, 22}, {kKsUpgradeRoleLinkC, 22}};

template <size_t N>
HRESULT Configure(CKSError& error, IKSDataStore* store, const LinkClassOption (&options)[N]) {
  ComPtr<IKSExtendedDataStore> extended;
  HRESULT hr = error.Ask(store, IID_IKSExtendedDataStore, &extended);
  for (size_t i = 0; SUCCEEDED(hr) && i < N; ++i) {
    hr = KsAsServer([&] { return extended->SetItemOption(options[i].link, options[i].option); });
    if (FAILED(hr)) error.TakeOver(hr, extended.Get());
  }
  return hr;
}

}  // namespace

HRESULT KsConfigureCoreLinkClasses(CKSError& error, IKSDataStore* store) {
  return Configure(error, store, kCoreLinkClasses);
}

HRESULT KsConfigureExtendedLinkClasses(CKSError& error, IKSDataStore* store) {
  return Configure(error, store, kExtendedLinkClasses);
}

HRESULT KsAsServer(const std::function<HRESULT()>& call) {
  HANDLE caller = nullptr;
  const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &caller);
  if (impersonating) RevertToSelf();
  const HRESULT hr = call();
  if (impersonating) {
    SetThreadToken(nullptr, caller);
    CloseHandle(caller);
  }
  return hr;
}

}  // namespace edm
