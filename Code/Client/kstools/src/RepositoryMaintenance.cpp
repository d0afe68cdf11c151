// Vault maintenance that runs through the vault's repository object on the server computer.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include "VaultSession.h"

#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdAutomation.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kDocumentRepositoryFace = {0x77CB6C00, 0xB4AD, 0x51D1, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// The repository of the server computer, for the history removal the repository does not offer yet: a repository
// that exists still gives E_NOTIMPL, so maintenance is never reported done when it was not.
HRESULT RunThroughRepository(LPCWSTR computer) {
  ComPtr<IUnknown> repository;
  const HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, kDocumentRepositoryFace,
                                                   reinterpret_cast<void**>(&repository));
  return FAILED(hr) ? hr : E_NOTIMPL;
}

}  // namespace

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

HRESULT KsToolsRemoveHistory(LPCWSTR computer, LPCWSTR, LPCWSTR, const GUID*, DATE, LONG, IErrorInfo**) {
  return RunThroughRepository(computer);
}
