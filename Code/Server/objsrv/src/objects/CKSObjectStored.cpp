// CKSObject: whether the object has a committed version. The section's own transaction sees what it made itself;
// a present-time transaction of its own, begun only to look and then dropped, sees what was committed.
#include "CKSObject.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

HRESULT CKSObject::IsStored(VARIANT_BOOL* stored) {
  if (!stored) return Error().Raise(E_POINTER);
  *stored = VARIANT_FALSE;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  GUID id{};
  if (FAILED(hr = engineItem_->GetID(&id))) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IKSExtendedSection> section;
  if (FAILED(hr = Error().Ask(GetSection(), IID_IKSExtendedSection, &section))) return hr;
  ComPtr<IKSDataServer> database;
  if (FAILED(hr = section->get_Database(&database)) || !database) {
    return FAILED(hr) ? Error().TakeOver(hr, section.Get()) : Error().Raise(E_UNEXPECTED);
  }
  ComPtr<IUnknown> begun;
  if (FAILED(hr = database->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun))) {
    return Error().TakeOver(hr, database.Get());
  }
  ComPtr<IKSTransaction> look;
  if (FAILED(hr = Error().Ask(begun.Get(), IID_IKSTransaction, &look))) return hr;
  if (FAILED(hr = look->Start())) return Error().TakeOver(hr, look.Get());
  ComPtr<IKSServiceProvider> services;
  ComPtr<IUnknown> service;
  ComPtr<IKSCompoundItemService> items;
  hr = Error().Ask(begun.Get(), IID_IKSServiceProvider, &services);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(services->GetService(IID_IKSCompoundItemService, &service), services.Get());
  if (SUCCEEDED(hr)) hr = Error().Ask(service.Get(), IID_IKSCompoundItemService, &items);
  ComPtr<IKSItem> item;
  if (SUCCEEDED(hr)) {
    hr = items->OpenItem(id, &item);
    if (hr == KSCI_E_NOOBJECT) {
      Error().ClearErrorInfo();  // not committed (yet): no failure
      hr = S_OK;
    } else if (FAILED(hr)) {
      Error().TakeOver(hr, items.Get());
    } else {
      *stored = VARIANT_TRUE;
    }
  }
  item.Reset();
  items.Reset();
  service.Reset();
  services.Reset();
  look->Abort();  // it only looked
  return hr;
}
