// The unlocking of a vault's documents by its vault server, which alone reaches the engine's lock IDs.
#include "ServerFace.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

HRESULT KsToolsUnlockAllDocuments(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR user,
                                  BOOL countOnly, IKSProgress* progress, LONG* count, IErrorInfo** error) {
  if (count) *count = 0;
  if (!count || !dataStore || !*dataStore) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  ComPtr<DKSServer4> server;
  HRESULT hr = KsToolsConnectToServerFace(computer, &server);
  if (FAILED(hr)) return hr;
  const BStr name(dataStore), vault(section), account(user && *user ? user : nullptr);
  hr = server->UnlockAllDocuments(name.Get(), vault.Get(), account.Get(), countOnly ? VARIANT_TRUE : VARIANT_FALSE,
                                  progress, count);
  KsToolsCheckError(server.Get(), IID_DKSServer4, hr, error);
  return hr;
}
