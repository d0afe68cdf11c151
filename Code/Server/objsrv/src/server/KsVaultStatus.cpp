#include "KsModelIds.h"
#include "KsVaultStatus.h"

#include "KsModuleServices.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>

#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <EventLog/EventLog.h>

namespace {

constexpr DWORD kStatusEvent = 259;

std::u16string Number(LONG value) { return Utf8ToWide(std::to_string(value)); }

HRESULT CountOf(CKSError& error, IUnknown* set, LONG* count) {
  ComPtr<IKSEngineQuery> query;
  HRESULT hr = error.Ask(set, IID_IKSEngineQuery, &query);
  ULONG n = 0;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(query->Count(&n), query.Get());
  *count = static_cast<LONG>(n);
  return hr;
}

HRESULT Children(CKSError& error, IKSEngineQuery* from, const GUID& link, ComPtr<IKSEngineQuery>& out) {
  GUID linkClass = link;
  return error.TakeOverFailure(from->StepLink(1, &linkClass, 0, 1, 0, nullptr, 0, out.ReleaseAndGetAddressOf()),
                               from);
}

// The documents of the vault (whatever a folder contains as a document) and the versions they hold.
HRESULT CountDocumentsAndVersions(CKSError& error, IKSSection* section, LONG* documents, LONG* versions) {
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = error.Ask(section, IID_IKSExtendedSection, &extended);
  ComPtr<IKSCompoundItemService> service;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(extended->get_CompoundItemService(&service), section);
  ComPtr<IUnknown> made;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(service->CreateQuery(0, 1, 0, 0, &made), service.Get());
  ComPtr<IKSEngineQuery> all, held, heldVersions;
  if (SUCCEEDED(hr)) hr = error.Ask(made.Get(), IID_IKSEngineQuery, all.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Children(error, all.Get(), kKsDocumentContainmentLink, held);
  if (SUCCEEDED(hr)) hr = CountOf(error, held.Get(), documents);
  if (SUCCEEDED(hr)) hr = Children(error, held.Get(), kKsVersionLink, heldVersions);
  if (SUCCEEDED(hr)) hr = CountOf(error, heldVersions.Get(), versions);
  return hr;
}

}  // namespace

HRESULT KsVaultStatus::Capture(CKSError& error, IKSDataStore* store) {
  if (!store) return error.Raise(E_INVALIDARG);
  BStr storeName, vaultName;
  if (SUCCEEDED(store->get_Name(&storeName)) && storeName.Get()) store_ = std::u16string(storeName.View());
  ComPtr<IKSSection> section;
  HRESULT hr = error.TakeOverFailure(store->OpenSection(nullptr, nullptr, 1, nullptr, 2, nullptr, &section), store);
  if (FAILED(hr)) return hr;
  if (SUCCEEDED(section->get_Name(&vaultName)) && vaultName.Get()) vault_ = std::u16string(vaultName.View());
  hr = CountDocumentsAndVersions(error, section.Get(), &columns_[6], &columns_[7]);
  ComPtr<IKSWatchDog> watchDog;
  if (SUCCEEDED(hr)) hr = error.Ask(section.Get(), IID_IKSWatchDog, &watchDog);
  ComPtr<IUnknown> outputs[6];
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(
        watchDog->CheckGeneralConsistency(&outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4], &outputs[5]),
        section.Get());
  }
  for (int i = 0; SUCCEEDED(hr) && i < 6; ++i) hr = CountOf(error, outputs[i].Get(), &columns_[i]);
  columns_[8] = static_cast<LONG>(GetTickCount());
  section->Abort();  // it only read
  return hr;
}

std::u16string KsVaultStatus::Line() const {
  std::u16string line = u"Vault status for Datastore " + store_ + u", Section " + vault_ + u": ";
  for (int i = 0; i < 6; ++i) line += (i ? u", " : u"") + Number(columns_[i]);
  return line + u". Docs: " + Number(columns_[6]) + u", Vers: " + Number(columns_[7]);
}

void KsVaultStatus::Report() const {
  const std::u16string line = Line();
  const OLECHAR* strings[] = {line.c_str()};
  KsReportEvent(1, strings, kStatusEvent, EVENTLOG_SUCCESS);
}

HRESULT KsVaultStatus::WriteRow(SAFEARRAY* array, LONG row) const {
  for (LONG column = 0; column < kColumns; ++column) {
    LONG at[2] = {row, column};
    LONG value = columns_[column];
    const HRESULT hr = SafeArrayPutElement(array, at, &value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
