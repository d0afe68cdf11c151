// Maintenance of one vault through its repository on the server computer: compressing its database, gathering the
// content streams no item names any more, and upgrading its schema.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include "VaultSession.h"

#include <Engine/EngineServer.h>
#include <vaultsvc/KsStreamRecovery.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

bool Missing(LPCWSTR text) { return !text || !*text; }

}  // namespace

HRESULT KsToolsCompressDatabase(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, IKSProgress* progress,
                                LONG* percentage, IErrorInfo** error) {
  if (percentage) *percentage = 0;
  if (!percentage || Missing(dataStore)) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  return VaultSession::RunOnRepository(computer, dataStore, section, {true, true, VaultClose::KeepOnSuccess}, error,
                                       [&](IKSDocumentRepository* repository) {
                                         return repository->CompressDatabase(static_cast<IUnknown*>(progress),
                                                                             percentage);
                                       });
}

HRESULT KsToolsRecoverContentStreams(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR destination,
                                     IKSProgress* progress, LONG* count, IErrorInfo** error) {
  if (count) *count = 0;
  if (Missing(destination) || Missing(dataStore)) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  LONG moved = 0;
  const HRESULT hr = VaultSession::Run(
      computer, dataStore, nullptr, {true, true, VaultClose::KeepOnSuccess}, error, [&](IDispatch* opened) {
        ComPtr<IKSStreamRecovery> recovery;
        HRESULT result = opened->QueryInterface(IID_IKSStreamRecovery, reinterpret_cast<void**>(&recovery));
        if (FAILED(result)) return result;
        result = recovery->RecoverContentStreams(BStr(destination).Get(), static_cast<IUnknown*>(progress), &moved);
        KsToolsCheckError(recovery.Get(), IID_IKSStreamRecovery, result, error);
        // A run the progress object stopped keeps what it moved.
        return result == HRESULT_FROM_WIN32(ERROR_CANCELLED) ? S_FALSE : result;
      });
  if (count) *count = moved;
  return hr;
}

HRESULT KsToolsUpgradeVault(LPCWSTR computer, LPCWSTR dataStore, IKSProgress* progress, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  hr = repository->Upgrade(BStr(dataStore).Get(), static_cast<IUnknown*>(progress));
  KsToolsCheckError(repository.Get(), IID_IKSDocumentRepository, hr, error);
  return hr;
}
