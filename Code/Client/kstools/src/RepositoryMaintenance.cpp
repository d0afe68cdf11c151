// Vault maintenance that runs through the vault's repository object on the server computer.
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include "VaultSession.h"

#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>

#include <cstring>

HRESULT KsToolsCreateRecoveryLog(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                 LONG incremental, LONG renditions, IErrorInfo** error) {
  if (!file || !*file) return E_INVALIDARG;
  // Writing the log changes nothing in the vault: the vault is closed without keeping anything.
  return VaultSession::Run(computer, dataStore, section, {false, true, VaultClose::Discard}, error,
                           [&](IDispatch* opened) {
                             ComPtr<IKSDocumentRepository> repository;
                             HRESULT hr = VaultSession::Face(opened, IID_IKSDocumentRepository,
                                                             reinterpret_cast<IDispatch**>(&repository));
                             if (FAILED(hr)) return hr;
                             BStr name(file);
                             if (renditions) {
                               hr = incremental ? repository->CreateIncrementalRenditionRecoveryLogFile(name.Get())
                                                : repository->CreateRenditionRecoveryLogFile(name.Get());
                             } else {
                               hr = incremental ? repository->CreateIncrementalRecoveryLogFile(name.Get())
                                                : repository->CreateRecoveryLogFile(name.Get());
                             }
                             KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
                             return hr;
                           });
}

HRESULT KsToolsRemoveHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const GUID* workPackage,
                             DATE before, LONG removeBaselines, IErrorInfo** error) {
  const GUID none{};
  const bool wholeVault = !workPackage || std::memcmp(workPackage, &none, sizeof none) == 0;
  const VARIANT_BOOL keepBaselines = removeBaselines ? VARIANT_FALSE : VARIANT_TRUE;
  return VaultSession::Run(computer, dataStore, section, {false, true, VaultClose::Keep}, error,
                           [&](IDispatch* opened) {
                             ComPtr<IKSDocumentRepository> repository;
                             HRESULT hr = VaultSession::Face(opened, IID_IKSDocumentRepository,
                                                             reinterpret_cast<IDispatch**>(&repository));
                             if (FAILED(hr)) return hr;
                             if (wholeVault) {
                               // The repository acts on the vault's main work package.
                               hr = repository->RemoveHistory(before, keepBaselines);
                             } else {
                               OLECHAR text[39] = {};
                               StringFromGUID2(*workPackage, text, 39);
                               ComPtr<IDispatch> found;
                               hr = repository->GetAnyWorkPackage(BStr(text).Get(), &found);
                               ComPtr<IKSWorkPackage> package;
                               if (SUCCEEDED(hr)) hr = found.As(&package);
                               if (SUCCEEDED(hr)) hr = package->RemoveHistory(before, keepBaselines);
                             }
                             // The thread's error object is the failed call's, whichever object made it.
                             KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
                             return hr;
                           });
}
