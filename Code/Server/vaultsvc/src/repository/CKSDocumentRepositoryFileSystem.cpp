// The repository's vault file-system face: where the vault lives, whether its data store uses the file-system
// service, the file types kept out of imports, and the section's document-lock ID, as the administration tools ask
// them together. The lock ID decides whose locked documents the section may change, so only the vault's
// administrator sets it; switching the service for the data store needs the same right.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"
#include "edm/KsRegKey.h"
#include "edm/KsServerSwitches.h"

#include <Com/BStr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <vector>

namespace {

constexpr LONG kAskIsolation = 0x1;
constexpr LONG kAskFileSystem = 0x2;
constexpr LONG kIsolated = 0x1;
constexpr LONG kUsesFileSystem = 0x2;
constexpr OLECHAR kFileSystemParameters[] = u"File System\\Parameters";
constexpr OLECHAR kImportFilters[] = u"NoImportFilters";
constexpr OLECHAR kUseFileSystem[] = u"UseKSFS";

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
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSSection2> section;
    if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
    return section->get_SessionIdentification(id);
  });
}

HRESULT CKSDocumentRepository::put_IgnoreDocumentLockID(BSTR id) {
  return Error().Guard([&] {
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    ComPtr<IKSSection2> section;
    if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
    return section->put_SessionIdentification(id);
  });
}

// The list as stored (a binary value or a list of texts, of whole characters), with one zero character more; S_FALSE
// and null when the key, the value or a readable list of that kind is missing.
HRESULT CKSDocumentRepository::get_ImportFilter(BSTR* filter) {
  return Error().Guard([&] {
    if (!filter) return Error().Raise(E_POINTER);
    *filter = nullptr;
    KsRegKey root, key;
    LONG status = KsRegKeyOpenProductRoot(root, KEY_READ);
    if (status == ERROR_SUCCESS) status = key.Open(root.Get(), kFileSystemParameters, KEY_READ | root.View());
    if (status == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (status != ERROR_SUCCESS) return Error().Raise(KsHResultFromWin32(status));
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Get(), kImportFilters, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_BINARY && type != REG_MULTI_SZ) || size % sizeof(OLECHAR) != 0) {
      return S_FALSE;
    }
    std::vector<OLECHAR> text(size / sizeof(OLECHAR) + 1, u'\0');
    if (RegQueryValueExW(key.Get(), kImportFilters, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS ||
        size / sizeof(OLECHAR) + 1 != text.size()) {
      return S_FALSE;
    }
    *filter = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *filter ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

// Switching the service on for the data store needs it on for the server; the switch lives in the data store's
// key of the installed data stores, which must exist already.
HRESULT CKSDocumentRepository::put_UseKSFS(VARIANT_BOOL use) {
  return Error().Guard([&] {
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    if (use && !edm::KsIsFileSystemServiceEnabled(nullptr)) return Error().Raise(KSEDM_E_KSFS_SERVICE_DISABLED);
    ComPtr<IKSExtendedDataStore2> store;
    HRESULT hr = Section()->get_DataStore(&store);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    BStr name;
    if (FAILED(hr = store->get_Name(&name))) return Error().TakeOver(hr, store.Get());
    const REGSAM access = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
    KsRegKey stores, key;
    LONG status = KsRegKeyOpenInstalledDataStores(stores, access);
    if (status == ERROR_SUCCESS) status = key.Open(stores.Get(), name.Get() ? name.Get() : u"", access | stores.View());
    if (status != ERROR_SUCCESS) return Error().Raise(KsHResultFromWin32(status));
    const DWORD value = use ? 1 : 0;
    status = RegSetValueExW(key.Get(), kUseFileSystem, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
    return status == ERROR_SUCCESS ? S_OK : Error().Raise(KsHResultFromWin32(status));
  });
}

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
