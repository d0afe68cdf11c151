// The repository's vault file-system face: where the vault lives and whether its data store uses the file-system
// service, as the administration tools ask them together.
#include "CKSDocumentRepository.h"

#include "KsServerSwitches.h"

#include <Com/BStr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>

#include <string>

namespace {

constexpr LONG kAskIsolation = 0x1;
constexpr LONG kAskFileSystem = 0x2;
constexpr LONG kIsolated = 0x1;
constexpr LONG kUsesFileSystem = 0x2;

}  // namespace

HRESULT CKSDocumentRepository::get_Path(SHORT form, BSTR* path) {
  return Error().Guard([&] {
    if (!path) return Error().Raise(E_POINTER);
    *path = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    return Error().TakeOverFailure(Section()->get_Path(form, path), Section());
  });
}

HRESULT CKSDocumentRepository::get_IgnoreDocumentLockID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::put_IgnoreDocumentLockID(BSTR) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSDocumentRepository::get_ImportFilter(BSTR* filter) {
  if (!filter) return Error().Raise(E_POINTER);
  *filter = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::put_UseKSFS(VARIANT_BOOL) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSDocumentRepository::get_UseKSFS(VARIANT_BOOL* use) {
  return Error().Guard([&] {
    if (!use) return Error().Raise(E_POINTER);
    *use = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSExtendedDataStore2> store;
    HRESULT hr = Section()->get_DataStore(&store);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    BStr name;
    if (FAILED(hr = store->get_Name(&name))) return Error().TakeOver(hr, store.Get());
    *use = edm::KsIsFileSystemServiceEnabled(name.Get() ? name.Get() : u"");
    return S_OK;
  });
}

// The vault's address is its data store's ("\\computer\data store") followed by the vault's name.
HRESULT CKSDocumentRepository::GetBFAInfo(LONG flags, LONG* mode, BSTR* path, BSTR* address) {
  return Error().Guard([&] {
    if (mode) *mode = 0;
    if (path) *path = nullptr;
    if (address) *address = nullptr;
    if (!mode || !path || !address) return Error().Raise(E_POINTER);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    LONG found = 0;
    HRESULT hr = S_OK;
    if (flags & kAskIsolation) {
      VARIANT_BOOL isolated = VARIANT_FALSE;
      if (FAILED(hr = get_WorkIsolationMode(&isolated))) return hr;
      if (isolated) found |= kIsolated;
    }
    if (flags & kAskFileSystem) {
      VARIANT_BOOL uses = VARIANT_FALSE;
      if (FAILED(hr = get_UseKSFS(&uses))) return hr;
      if (uses) found |= kUsesFileSystem;
    }
    BStr where, storeAddress, vault;
    if (FAILED(hr = get_Path(VARIANT_TRUE, &where))) return hr;
    ComPtr<IKSExtendedDataStore2> store;
    if (FAILED(hr = Section()->get_DataStore(&store))) return Error().TakeOver(hr, Section());
    if (FAILED(hr = store->get_Address(&storeAddress))) return Error().TakeOver(hr, store.Get());
    if (FAILED(hr = Section()->get_Name(&vault))) return Error().TakeOver(hr, Section());
    BStr full(std::u16string(storeAddress.View()) + u"\\" + std::u16string(vault.View()));
    if (!full.Get()) return Error().Raise(E_OUTOFMEMORY);
    *mode = found;
    *path = where.Detach();
    *address = full.Detach();
    return S_OK;
  });
}
