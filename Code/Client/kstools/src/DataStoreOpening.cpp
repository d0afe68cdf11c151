#include "DataStoreOpening.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

HRESULT KsToolsOpenDataStore(DKSServer* server, LPCWSTR name, DKSDataStore** dataStore, IErrorInfo** error) {
  ComPtr<IDispatch> found;
  const HRESULT hr = server->GetDataStore(BStr(name).Get(), &found);
  KsToolsCheckError(server, IID_DKSServer, hr, error);
  if (FAILED(hr)) return hr;
  if (!found) return E_UNEXPECTED;
  return found.As(dataStore);
}

HRESULT KsToolsOpenDataStore(LPCWSTR computer, LPCWSTR name, DKSDataStore** dataStore, IErrorInfo** error) {
  ComPtr<DKSServer> server;
  const HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  return KsToolsOpenDataStore(server.Get(), name, dataStore, error);
}
