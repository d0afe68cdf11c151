// The repository's entry to the schema upgrade of a data store (the upgrade room does the work).
#include "repository/CKSDocumentRepository.h"

#include "upgrade/KsVaultUpgrade.h"
#include "edm/KsEdmCodes.h"

#include <Engine/EngineServer.h>

HRESULT CKSDocumentRepository::Upgrade(BSTR dataStore, IUnknown* progress) {
  return Error().Guard([&] {
    if (GetSection()) return Error().Raise(KSEDM_E_ALREADYOPENED);
    ComPtr<IKSProgress> sink;
    if (progress) {
      HRESULT hr = progress->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(&sink));
      if (hr == E_ACCESSDENIED) {
        Error().ClearErrorInfo();  // a sink the server may not call: the upgrade runs without reports
      } else if (FAILED(hr)) {
        return Error().TakeOver(hr, progress);
      }
    }
    dataStore_.Reset();
    HRESULT hr = ConnectServer();
    if (FAILED(hr)) return hr;
    return edm::KsUpgradeVault(*this, server_.Get(), sink.Get(), kVaultSchemaVersion, dataStore);
  });
}
