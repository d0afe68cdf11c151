#include "KsSharedDescriptors.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>

namespace {

GUID LinkClass(bool aclMode) { return aclMode ? kKsSharedDescriptorLink : kKsDescriptorListLink; }
const OLECHAR* ValueAttribute(bool aclMode) { return aclMode ? u"__ACL" : u"__SD_"; }

template <typename T>
void** Out(ComPtr<T>& held) {
  return reinterpret_cast<void**>(held.ReleaseAndGetAddressOf());
}

// The container item's ID: {E83C1E20-5B73-11D1-0000-<the data store's 6-byte ID>}.
HRESULT ContainerId(IKSInternalSection* section, CKSError& error, GUID* id) {
  *id = kKsDataStoreRootClass;
  short number = 0;
  const HRESULT hr = section->GetIdPrefix(&number, &id->Data4[2]);
  return FAILED(hr) ? error.TakeOver(hr, section) : hr;
}

// A short transaction of the section's database with its compound item service.
class ShortTransaction {
 public:
  HRESULT Begin(IKSInternalSection* section, CKSError& error) {
    ComPtr<IKSDataServer> database;
    HRESULT hr = section->get_Database(database.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return error.TakeOver(hr, section);
    ComPtr<IUnknown> begun;
    hr = database->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return error.TakeOver(hr, database.Get());
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    if (FAILED(hr = error.Ask(begun.Get(), IID_IKSTransaction, Out(transaction_))) ||
        FAILED(hr = error.Ask(begun.Get(), IID_IKSServiceProvider, Out(services)))) {
      return hr;
    }
    hr = services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return error.TakeOver(hr, services.Get());
    return error.Ask(service.Get(), IID_IKSCompoundItemService, Out(items_));
  }
  // Commits after success, aborts after failure; a failed commit replaces the success.
  HRESULT End(HRESULT hr, CKSError& error) {
    items_.Reset();
    if (!transaction_) return hr;
    if (FAILED(hr)) {
      transaction_->Abort();
      return hr;
    }
    const HRESULT committed = transaction_->Commit();
    return FAILED(committed) ? error.TakeOver(committed, transaction_.Get()) : hr;
  }
  IKSCompoundItemService* Items() const { return items_.Get(); }

 private:
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> items_;
};

HRESULT ReadEntry(IKSCompoundItemService* items, REFGUID id, bool aclMode, CKSError& error,
                  std::vector<KsDescriptorEntry>& table) {
  ComPtr<IKSItem> item;
  HRESULT hr = items->OpenItem(id, item.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return error.TakeOver(hr, items);
  KsDescriptorEntry entry;
  entry.id = id;
  hr = item->GetAttribute(BStr(ValueAttribute(aclMode)).Get(), 0, nullptr, entry.value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, item.Get());
  if (entry.value.Type() != (VT_ARRAY | VT_UI1)) return error.Raise(E_UNEXPECTED);
  table.push_back(std::move(entry));
  return S_OK;
}

HRESULT ReadAll(IKSCompoundItemService* items, REFGUID containerId, bool aclMode, CKSError& error,
                std::vector<KsDescriptorEntry>& table) {
  ComPtr<IKSItem> container;
  HRESULT hr = items->OpenItem(containerId, container.ReleaseAndGetAddressOf());
  if (hr == KSCI_E_NOOBJECT) return S_OK;  // nothing stored yet
  if (FAILED(hr)) return error.TakeOver(hr, items);
  GUID linkClass = LinkClass(aclMode);
  ComPtr<IEnumKSLINK> links;
  hr = container->EnumChildren(&linkClass, 1, 1, 0, nullptr, links.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return error.TakeOver(hr, container.Get());
  KSLINK link{};
  ULONG fetched = 0;
  while (SUCCEEDED(hr = links->Next(1, &link, &fetched)) && fetched == 1) {
    if (FAILED(hr = ReadEntry(items, link.childId, aclMode, error, table))) return hr;
  }
  return FAILED(hr) ? error.TakeOver(hr, links.Get()) : S_OK;
}

HRESULT CreateEntry(IKSCompoundItemService* items, REFGUID containerId, REFGUID id, bool aclMode,
                    const VARIANT& value, CKSError& error) {
  ComPtr<IKSItem> container;
  HRESULT hr = items->OpenItem(containerId, container.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return error.TakeOver(hr, items);
  ComPtr<IKSItem> created;
  hr = items->CreateItem(id, GUID_NULL, created.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return error.TakeOver(hr, items);
  hr = created->SetAttribute(BStr(ValueAttribute(aclMode)).Get(), 0, 0, nullptr, value);
  if (FAILED(hr)) return error.TakeOver(hr, created.Get());
  hr = container->AddLink(nullptr, id, LinkClass(aclMode), 0, 0, nullptr, 0);
  return FAILED(hr) ? error.TakeOver(hr, container.Get()) : S_OK;
}

}  // namespace

HRESULT KsLoadSharedDescriptors(IKSInternalSection* section, bool aclMode, CKSError& error,
                                std::vector<KsDescriptorEntry>& table) {
  GUID containerId{};
  HRESULT hr = ContainerId(section, error, &containerId);
  if (FAILED(hr)) return hr;
  ShortTransaction transaction;
  hr = transaction.Begin(section, error);
  if (SUCCEEDED(hr)) hr = ReadAll(transaction.Items(), containerId, aclMode, error, table);
  return transaction.End(hr, error);
}

HRESULT KsStoreSharedDescriptor(IKSInternalSection* section, bool aclMode, const VARIANT& value, CKSError& error,
                                GUID* id) {
  GUID containerId{};
  HRESULT hr = ContainerId(section, error, &containerId);
  if (FAILED(hr)) return hr;
  hr = section->NewObjectId(id);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ShortTransaction transaction;
  hr = transaction.Begin(section, error);
  if (SUCCEEDED(hr)) hr = CreateEntry(transaction.Items(), containerId, *id, aclMode, value, error);
  return transaction.End(hr, error);
}
