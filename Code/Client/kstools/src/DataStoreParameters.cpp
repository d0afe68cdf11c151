// The exported transfers of a data store's settings.
#include "DataStoreParameterTransfer.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsParameters.h>

#include <Com/BStr.h>

namespace {

HRESULT Transfer(LPCWSTR computer, LPCWSTR dataStore, bool write, BSTR* backupLocation, VARIANT* main, VARIANT* root,
                 LONG mask, IErrorInfo** error) {
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  const HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  return DataStoreParameterTransfer(server.Get(), dataStore, write, main, root, mask, error).Run(backupLocation);
}

}  // namespace

HRESULT KsToolsGetDatastoreInfo(LPCWSTR computer, LPCWSTR dataStore, VARIANT* main, VARIANT* root, LONG mask,
                                IErrorInfo** error) {
  return Transfer(computer, dataStore, false, nullptr, main, root, mask, error);
}

HRESULT KsToolsSetDatastoreInfo(LPCWSTR computer, LPCWSTR dataStore, VARIANT* main, VARIANT* root, LONG mask,
                                IErrorInfo** error) {
  return Transfer(computer, dataStore, true, nullptr, main, root, mask, error);
}

HRESULT KsToolsGetBackupLocation(LPCWSTR computer, LPCWSTR dataStore, BSTR* location, IErrorInfo** error) {
  if (!location) return E_POINTER;
  *location = nullptr;
  return Transfer(computer, dataStore, false, location, nullptr, nullptr, KSTOOLS_TRANSFER_ALL, error);
}

HRESULT KsToolsSetBackupLocation(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR location, IErrorInfo** error) {
  BStr text(location ? location : u"");
  BSTR value = text.Get();
  return Transfer(computer, dataStore, true, &value, nullptr, nullptr, KSTOOLS_TRANSFER_ALL, error);
}
