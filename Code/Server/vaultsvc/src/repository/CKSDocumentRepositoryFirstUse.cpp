// What the repository makes once for every section of its vault (the root folder, the descriptors of a vault made
// before it got them): in a section of its own under the data store's first-use lock (KsVaultFirstUse), so that
// any number of sections that ask at once leave one result, committed before the others look again.
#include "repository/CKSDocumentRepository.h"

#include "KsVaultFirstUse.h"
#include "edm/KsPrivilegedAccess.h"
#include "registration/KsVaultSecurityDefaults.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSection.h>

HRESULT CKSDocumentRepository::InFirstUseSection(const std::function<HRESULT(IKSSection*)>& work) {
  if (!dataStore_) return Error().Raise(E_UNEXPECTED);
  BStr storeName;
  HRESULT hr = dataStore_->get_Name(&storeName);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  KsVaultFirstUse lock(storeName.Get());
  if (FAILED(hr = lock.Held())) return Error().Raise(hr);
  // The section of its own commits when its last reference goes, before the lock is let go.
  ComPtr<IKSSection> section;
  VariantValue now;
  hr = dataStore_->OpenSection3(vaultName_.Get(), now.Ptr(), nullptr, 0, 1, externalMetaStore_.Get(),
                                transactionMode_, nullptr, &section);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  hr = work(section.Get());
  if (SUCCEEDED(hr) && FAILED(hr = section->Commit())) return Error().TakeOver(hr, section.Get());
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSDocumentRepository::SecureVaultMadeBefore() {
  if (moment_.Get().vt != VT_EMPTY) return S_OK;
  bool secured = false;
  HRESULT hr = edm::KsVaultRootSecured(Error(), Section(), &secured);
  if (FAILED(hr) || secured) return hr;
  hr = InFirstUseSection([this](IKSSection* section) {
    // The caller need not hold any right in the vault: the defaults are the server's work, done where the vault
    // has none.
    return edm::KsInPrivilegedAccess(*this, section, nullptr,
                                     [&] { return edm::KsSecureVaultDefaults(Error(), section); });
  });
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedSection> extended;
  if (FAILED(hr = Error().Ask(Section(), IID_IKSExtendedSection, &extended))) return hr;
  return Error().TakeOverFailure(extended->FlushObjectCache(), extended.Get());
}
