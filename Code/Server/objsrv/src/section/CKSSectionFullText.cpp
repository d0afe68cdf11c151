// The section's full-text switch: whether the data store the section works on enables full-text indexing.

#include "CKSError.h"
#include "CKSSection.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

// Read through the section's interfaces, so that any section (and any object holding only the interface) asks
// the same data-store parameter the content-index notification reads.
// Every attribute write asks, so a section of this process keeps what it read for its read epoch: the switch
// is a data-store setting an administrator changes, and a change reaches a section at its next Commit, Abort or
// object-cache flush (and every section begun after it), never in the middle of a unit of work. Another
// section (of this or another process) reads the setting afresh.
HRESULT CKSSection::IsFullTextEnabled(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* enabled) {
  if (!enabled) return error.Raise(E_POINTER);
  *enabled = VARIANT_FALSE;
  if (!section) return error.Raise(E_INVALIDARG);
  auto* own = dynamic_cast<CKSSection*>(section);
  if (!own) return ReadFullTextSwitch(error, section, enabled);
  if (own->fullTextEpoch_ == own->readEpoch_ + 1) {
    *enabled = own->fullTextEnabled_;
    return S_OK;
  }
  const unsigned long long epoch = own->readEpoch_;
  const HRESULT hr = ReadFullTextSwitch(error, section, enabled);
  if (FAILED(hr)) return hr;  // a failed read is not kept: the next write asks again
  own->fullTextEnabled_ = *enabled;
  own->fullTextEpoch_ = epoch + 1;
  return S_OK;
}

HRESULT CKSSection::ReadFullTextSwitch(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* enabled) {
  ComPtr<IKSExtendedDataStore2> dataStore;
  HRESULT hr = section->get_DataStore(&dataStore);
  if (SUCCEEDED(hr) && !dataStore) hr = KSOM_E_NOTCONNECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BStr dataStoreName;
  if (FAILED(hr = section->get_DataStoreName(&dataStoreName))) return error.TakeOver(hr, section);
  ComPtr<IUnknown> serverObject;
  if (FAILED(hr = dataStore->get_Server(&serverObject))) return error.TakeOver(hr, dataStore.Get());
  ComPtr<IKSServer> server;
  if (FAILED(hr = error.Ask(serverObject.Get(), IID_IKSServer, &server))) return hr;
  ComPtr<IUnknown> parametersObject;
  if (FAILED(hr = server->GetDataStoreParameters(dataStoreName.Get(), &parametersObject))) {
    return error.TakeOver(hr, server.Get());
  }
  ComPtr<IKSGenericParameters4> parameters;
  if (FAILED(hr = error.Ask(parametersObject.Get(), IID_IKSGenericParameters4, &parameters))) return hr;
  hr = parameters->get_EnableFullTextSearch(enabled);
  return FAILED(hr) ? error.TakeOver(hr, parameters.Get()) : S_OK;
}
