// Vault maintenance that runs through the vault's repository object on the server computer.
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsUtilities.h>

#include "RegistryValue.h"
#include "ToolsReport.h"
#include "VaultSession.h"

#include <KsRecoveryLogFolder.h>
#include <vaultsvc/KsStreamRecovery.h>
#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Engine/EngineServer.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The log of the repository's own methods, without progress.
HRESULT WriteRecoveryLog(IKSDocumentRepository* repository, LPCWSTR file, LONG incremental, LONG renditions) {
  BStr name(file);
  if (renditions) {
    return incremental ? repository->CreateIncrementalRenditionRecoveryLogFile(name.Get())
                       : repository->CreateRenditionRecoveryLogFile(name.Get());
  }
  return incremental ? repository->CreateIncrementalRecoveryLogFile(name.Get())
                     : repository->CreateRecoveryLogFile(name.Get());
}

// The log of the newest face the server offers: with its summary and the file written, else with progress alone,
// else the repository's own methods. *path and *summary stay null when the server does not tell them.
HRESULT WriteRecoveryLogTelling(IKSDocumentRepository* repository, LPCWSTR file, LONG incremental, LONG renditions,
                                IKSProgress* progress, BStr* path, BStr* summary) {
  ComPtr<IKSRecoveryLogSummary> summing;
  if (SUCCEEDED(repository->QueryInterface(IID_IKSRecoveryLogSummary, reinterpret_cast<void**>(&summing)))) {
    return summing->WriteRecoveryLogWithSummary(BStr(file).Get(), incremental, renditions, progress,
                                                &*path, &*summary);
  }
  ComPtr<IKSRecoveryLogProgress> telling;
  if (SUCCEEDED(repository->QueryInterface(IID_IKSRecoveryLogProgress, reinterpret_cast<void**>(&telling)))) {
    return telling->WriteRecoveryLogWithProgress(BStr(file).Get(), incremental, renditions, progress);
  }
  return WriteRecoveryLog(repository, file, incremental, renditions);
}

}  // namespace

HRESULT KsToolsCreateRecoveryLog(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                 LONG incremental, LONG renditions, IErrorInfo** error) {
  if (!file || !*file) return E_INVALIDARG;
  // Writing the log changes nothing in the vault: the vault is closed without keeping anything.
  return VaultSession::RunOnRepository(computer, dataStore, section, {false, true, VaultClose::Discard}, error,
                                       [&](IKSDocumentRepository* repository) {
                                         return WriteRecoveryLog(repository, file, incremental, renditions);
                                       });
}

HRESULT KsToolsCreateRecoveryLogWithProgress(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                             LONG incremental, LONG renditions, IKSProgress* progress, BSTR* written,
                                             IErrorInfo** error) {
  if (written) *written = nullptr;
  if (!file || !*file) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  BStr path, summary;
  const HRESULT hr = VaultSession::RunOnRepository(
      computer, dataStore, section, {false, true, VaultClose::Discard}, error, [&](IKSDocumentRepository* repository) {
        return WriteRecoveryLogTelling(repository, file, incremental, renditions, progress, std::addressof(path),
                                       std::addressof(summary));
      });
  if (FAILED(hr)) return hr;
  if (summary.Get()) KsToolsHandOutReport(std::u16string(summary.View()), error);
  if (written && path.Get()) *written = path.Detach();
  return hr;
}

HRESULT KsToolsGetRecoveryLogFolder(LPCWSTR computer, LPCWSTR dataStore, BSTR* folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  HKEY key = nullptr;
  const std::u16string subKey = std::u16string(u"\\Installed DataStores\\") + dataStore;
  HRESULT hr = KsToolsOpenProductKey(computer, TRUE, subKey.c_str(), &key);
  if (FAILED(hr)) return hr;
  hr = kstools::ReadRegistryString(key, kKsRecoveryLogFolderValue, folder);
  RegCloseKey(key);
  return hr;
}

HRESULT KsToolsRemoveHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const GUID* workPackage,
                             DATE before, LONG removeBaselines, IErrorInfo** error) {
  const GUID none{};
  const bool wholeVault = !workPackage || std::memcmp(workPackage, &none, sizeof none) == 0;
  const VARIANT_BOOL keepBaselines = removeBaselines ? VARIANT_FALSE : VARIANT_TRUE;
  return VaultSession::RunOnRepository(computer, dataStore, section, {false, true, VaultClose::Keep}, error,
                                       [&](IKSDocumentRepository* repository) {
                                         // The repository acts on the vault's main work package.
                                         if (wholeVault) return repository->RemoveHistory(before, keepBaselines);
                                         OLECHAR text[39] = {};
                                         StringFromGUID2(*workPackage, text, 39);
                                         ComPtr<IDispatch> found;
                                         HRESULT hr = repository->GetAnyWorkPackage(BStr(text).Get(), &found);
                                         ComPtr<IKSWorkPackage> package;
                                         if (SUCCEEDED(hr)) hr = found.As(&package);
                                         if (SUCCEEDED(hr)) hr = package->RemoveHistory(before, keepBaselines);
                                         return hr;
                                       });
}
