// CKSDataStore: filling this (empty) data store with the contents of another one. The engine copies; the
// layer holds the target exclusively, keeps snapshots off on both data stores while the copy runs, and
// afterwards takes the source's default vault and its file-system setting over.
#include "CKSDataStore.h"

#include "CDavDbLoaderClient.h"
#include "KsDataStoreLayout.h"
#include "KsDataStoreRegistry.h"
#include "KsImportFilterFile.h"
#include "KsImportSelection.h"
#include "KsManagerCaller.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomSection.h>

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>

#include <cstring>

namespace {

// The snapshot setting of one data store while an import or a repair runs: switched off, and put back to what
// it was (not simply on) at the end, so that a data store whose snapshots were off stays so.
class SnapshotPause {
 public:
  HRESULT Pause(CKSError& error, IKSServer* server, BSTR name, IKSDataServer* dataServer) {
    ComPtr<IUnknown> parameters;
    HRESULT hr = server->GetDataStoreParameters(name, &parameters);
    if (FAILED(hr)) return error.TakeOver(hr, server);
    if (FAILED(parameters->QueryInterface(IID_IInternalKSQuarrystoreParameters, reinterpret_cast<void**>(&params_)))) {
      return S_OK;  // not the embedded engine: it has no snapshots
    }
    hr = error.Ask(dataServer, IID_IKSDataServerMaintenance, &maintenance_);
    if (SUCCEEDED(hr)) hr = params_->get_AllowSnapshot(&earlier_);
    if (SUCCEEDED(hr)) hr = Set(error, 0);
    if (FAILED(hr)) params_.Reset();
    return hr;
  }
  HRESULT Resume(CKSError& error) {
    if (!params_) return S_OK;
    const HRESULT hr = Set(error, earlier_);
    params_.Reset();
    return hr;
  }

 private:
  HRESULT Set(CKSError& error, LONG allow) {
    HRESULT hr = params_->put_AllowSnapshot(allow);
    if (FAILED(hr)) return error.TakeOver(hr, params_.Get());
    hr = maintenance_->SetSnapshot(BStr(u"").Get(), allow ? VARIANT_TRUE : VARIANT_FALSE);
    return FAILED(hr) ? error.TakeOver(hr, maintenance_.Get()) : S_OK;
  }

  ComPtr<IInternalKSQuarrystoreParameters> params_;
  ComPtr<IKSDataServerMaintenance> maintenance_;
  LONG earlier_ = 1;
};

std::u16string Text(const BStr& text) { return std::u16string(text.View()); }

bool SameAddress(const BStr& a, const BStr& b) { return a.Get() && b.Get() && _wcsicmp(a.Get(), b.Get()) == 0; }

}  // namespace

HRESULT CKSDataStore::Import(IKSDataStore* source, LONG flags, IKSProgress* progress) {
  return ImportFrom(source, nullptr, nullptr, false, flags, progress);
}

HRESULT CKSDataStore::ImportEx(IKSDataStore* source, IUnknown* section, IUnknown* selection, LONG flags,
                               IKSProgress* progress) {
  return ImportFrom(source, section, selection, true, flags, progress);
}

// Only the server's manager, the local system and the server's own account import (E_ACCESSDENIED otherwise).
// The filter is made in full, from the source only, before anything of either data store changes: a filter
// file or a selection that cannot be used leaves the target as it was.
HRESULT CKSDataStore::ImportFrom(IKSDataStore* source, IUnknown* section, IUnknown* selection, bool withSelection,
                                 LONG flags, IKSProgress* progress) {
  if (const HRESULT allowed = KsCheckManagerCaller(Error()); FAILED(allowed)) return allowed;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!source || !dataServer_) return Error().Raise(E_UNEXPECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = StartProgress(progress);
    BStr sourceAddress, ownAddress, sourceName;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(source->get_Address(&sourceAddress), source);
    if (SUCCEEDED(hr)) hr = get_Address(&ownAddress);
    if (SUCCEEDED(hr) && SameAddress(sourceAddress, ownAddress)) hr = Error().Raise(E_INVALIDARG);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(source->get_Name(&sourceName), source);
    ComPtr<IKSExtendedDataStore2> sourceExtended;
    if (SUCCEEDED(hr)) hr = Error().Ask(source, IID_IKSExtendedDataStore2, &sourceExtended);
    ComPtr<IKSDataServer> sourceData;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(sourceExtended->get_DataServer(&sourceData), source);
    ComPtr<IKSServer> server;
    if (SUCCEEDED(hr)) hr = Error().Ask(server_.Get(), IID_IKSServer, &server);
    ComPtr<IKSSection> sourceSection;
    ComPtr<IUnknown> filter;
    BStr vault;
    GUID vaultRoot{};
    if (SUCCEEDED(hr)) {
      hr = ImportFilter(source, section, selection, withSelection, sourceSection, filter, vault, &vaultRoot);
    }
    if (FAILED(hr)) return hr;

    SnapshotPause sourcePause, ownPause;
    hr = sourcePause.Pause(Error(), server.Get(), sourceName.Get(), sourceData.Get());
    if (SUCCEEDED(hr)) hr = ownPause.Pause(Error(), server.Get(), name_.Get(), dataServer_.Get());
    bool exclusive = false;
    if (SUCCEEDED(hr)) {
      KsCloseDatabaseInServer(name_.Get());
      hr = EnterExclusive();
      exclusive = SUCCEEDED(hr);
    }
    if (SUCCEEDED(hr)) hr = CopyFrom(sourceExtended.Get(), sourceData.Get(), filter.Get(), flags, progress);
    if (SUCCEEDED(hr) && vault.Get()) hr = CreateRootAroundVault(source, vault, vaultRoot);
    if (SUCCEEDED(hr)) hr = TakeOverSettings(sourceExtended.Get(), Text(sourceName), vault);
    if (exclusive) LeaveExclusive();
    const HRESULT resumed = ownPause.Resume(Error());
    const HRESULT sourceResumed = sourcePause.Resume(Error());
    if (SUCCEEDED(hr)) hr = FAILED(resumed) ? resumed : sourceResumed;
    if (sourceSection) sourceSection->Abort();  // it only read
    return hr;
  });
}

// What is copied: the caller's selection; without one, the folders of the import filter file that the OML key
// names; without a file (or with a file naming no folder), everything. A file that names one vault of a source
// with several restricts the copy to that vault (vault and *vaultRoot name it then; vault stays null
// otherwise). The source section that the filter was built in stays open until the copy is done.
HRESULT CKSDataStore::ImportFilter(IKSDataStore* source, IUnknown* section, IUnknown* selection, bool withSelection,
                                   ComPtr<IKSSection>& sourceSection, ComPtr<IUnknown>& filter, BStr& vault,
                                   GUID* vaultRoot) {
  KsImportFilter file;
  if (!withSelection) {
    HRESULT hr = ReadImportFilterFile(file);
    if (FAILED(hr)) return hr;
    if (!file.vault.empty()) {
      LONG sections = 1;
      ComPtr<IKSExtendedDataStore> counted;
      if (SUCCEEDED(source->QueryInterface(IID_IKSExtendedDataStore, reinterpret_cast<void**>(&counted))) &&
          SUCCEEDED(counted->get_SectionCount(&sections)) && sections > 1) {
        vault = BStr(file.vault);
        if (FAILED(hr = ChosenVaultRoot(source, vault, vaultRoot))) return hr;
      }
    }
    if (file.folders.empty() && !vault.Get()) return S_OK;
  }
  if (section) {
    HRESULT hr = Error().Ask(section, IID_IKSSection, sourceSection.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  } else {
    HRESULT hr = source->OpenSection(vault.Get(), nullptr, 0, nullptr, 2, nullptr,
                                     sourceSection.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return Error().TakeOver(hr, source);
  }
  KsImportSelection builder(Error());
  HRESULT hr = S_OK;
  if (withSelection) {
    hr = builder.OfSelection(sourceSection.Get(), selection, filter);
  } else if (!file.folders.empty()) {
    hr = builder.OfFolders(sourceSection.Get(), file.folders, filter);
  }
  if (SUCCEEDED(hr) && vault.Get()) hr = RestrictToVault(sourceSection.Get(), *vaultRoot, filter);
  if (FAILED(hr) && !section) sourceSection->Abort();
  if (FAILED(hr) || section) sourceSection.Reset();  // a caller's section is the caller's to end
  return hr;
}

// The root ID of the vault named vault in the source (its section number is in bytes 8-9).
HRESULT CKSDataStore::ChosenVaultRoot(IKSDataStore* source, const BStr& vault, GUID* vaultRoot) {
  ComPtr<IKSExtendedDataStore2> extended;
  HRESULT hr = Error().Ask(source, IID_IKSExtendedDataStore2, &extended);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> root;
  hr = extended->GetSectionRoot(vault.Get(), &root);
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  hr = root->GetID(vaultRoot);
  return FAILED(hr) ? Error().TakeOver(hr, root.Get()) : S_OK;
}

// Of the filter (null: every item of the source), the items that belong to no vault of the source or to the
// chosen one: an item whose ID carries the source's identifier belongs to the vault whose number it carries.
// The source's own root item is left out: the target's is made anew around the vault.
HRESULT CKSDataStore::RestrictToVault(IKSSection* sourceSection, const GUID& vaultRoot, ComPtr<IUnknown>& filter) {
  ComPtr<IKSEngineQuery> from;
  if (filter) {
    HRESULT hr = Error().Ask(filter.Get(), IID_IKSEngineQuery, &from);
    if (FAILED(hr)) return hr;
  } else {
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(sourceSection, IID_IKSExtendedSection, &extended);
    ComPtr<IKSCompoundItemService> service;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(extended->get_CompoundItemService(&service), sourceSection);
    ComPtr<IUnknown> made;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(service->CreateQuery(0, 1, 0, 0, &made), service.Get());
    if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSEngineQuery, &from);
    if (FAILED(hr)) return hr;
  }
  const BYTE* chosen = reinterpret_cast<const BYTE*>(&vaultRoot);
  GUID sourceRoot = kKsDataStoreRootClass;
  std::memcpy(reinterpret_cast<BYTE*>(&sourceRoot) + 10, chosen + 10, 6);
  ComPtr<IKSEngineQuery> kept;
  HRESULT hr = from->CreateEmpty(&kept);
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = from->Count(&count);
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    GUID id{};
    if (FAILED(hr = from->GetAt(i, &id))) break;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&id);
    const bool ofSource = std::memcmp(bytes + 10, chosen + 10, 6) == 0;
    if (id == sourceRoot || (ofSource && std::memcmp(bytes + 8, chosen + 8, 2) != 0)) continue;
    hr = kept->Add(&id);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, from.Get());
  filter = std::move(kept);
  return S_OK;
}

// The target's root item for one imported vault: the source's root ID and class, the vault's directory entry
// and link, the source's creation date and data versions, in a transaction of its own.
HRESULT CKSDataStore::CreateRootAroundVault(IKSDataStore* source, const BStr& vault, const GUID& vaultRoot) {
  ComPtr<IKSExtendedDataStore2> extended;
  HRESULT hr = Error().Ask(source, IID_IKSExtendedDataStore2, &extended);
  KSDataStoreId sourceId{};
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(extended->get_DataStoreId(&sourceId), extended.Get());
  DATE created = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(source->get_CreationDate(&created), source);
  LONG layerVersion = 0, modelVersion = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(source->GetDataVersion(kKsObjectLayerComponent, &layerVersion), source);
  const bool hasModel = SUCCEEDED(hr) && SUCCEEDED(source->GetDataVersion(kKsDocumentModelComponent, &modelVersion));
  if (FAILED(hr)) return hr;
  Error().ClearErrorInfo();
  if (FAILED(hr = BeginEngineTransaction())) return hr;
  hr = [&]() -> HRESULT {
    GUID rootId = kKsDataStoreRootClass;
    std::memcpy(reinterpret_cast<BYTE*>(&rootId) + 10, sourceId.bytes, 6);
    HRESULT result = itemService_->CreateItem(rootId, kKsDataStoreRootClass, &rootItem_);
    if (FAILED(result)) return Error().TakeOver(result, itemService_.Get());
    BYTE id[6];
    std::memcpy(id, sourceId.bytes, 6);
    if (FAILED(result = WriteDataStoreId(id))) return result;
    std::memcpy(dataStoreId_, id, 6);
    if (SUCCEEDED(result)) result = DeclareVersionLinks();
    if (SUCCEEDED(result)) result = DeclareLinkRoles();
    if (SUCCEEDED(result)) result = IndexDisplayName();
    KSSectionNumber number{};
    std::memcpy(number.bytes, reinterpret_cast<const BYTE*>(&vaultRoot) + 8, 2);
    if (SUCCEEDED(result)) result = WriteSectionEntries(vault.Get(), vaultRoot, number);
    VARIANT date;
    date.vt = VT_DATE;
    date.date = created;
    if (SUCCEEDED(result)) result = Error().TakeOverFailure(
        rootItem_->SetAttribute(BStr(kCreationDate).Get(), 0, 0, nullptr, date), rootItem_.Get());
    if (SUCCEEDED(result)) result = WriteComponentVersion(kKsObjectLayerComponent, layerVersion);
    if (SUCCEEDED(result) && hasModel) result = WriteComponentVersion(kKsDocumentModelComponent, modelVersion);
    return result;
  }();
  hr = EndTransaction(hr);
  CloseTransaction();
  return hr;
}

// The path that "ImportFilterFile" of the OML key names, read; no value (or an empty one): an empty filter.
HRESULT CKSDataStore::ReadImportFilterFile(KsImportFilter& filter) {
  filter = KsImportFilter{};
  HKEY key = nullptr;
  HRESULT hr = KsOpenProductKey(u"\\OML", &key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return Error().Raise(hr);
  BStr path;
  hr = KsRegQueryString(key, u"ImportFilterFile", u"", &path);
  RegCloseKey(key);
  if (FAILED(hr)) return Error().Raise(hr);
  if (path.View().empty()) return S_OK;
  if (path.View().size() > 261) return Error().Raise(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  return KsReadImportFilterFile(Error(), std::u16string(path.View()), &filter);
}

// The engine's copy of the source's items (all of them, or the filter's), identifiers kept.
HRESULT CKSDataStore::CopyFrom(IKSExtendedDataStore2* source, IKSDataServer* sourceData, IUnknown* filter, LONG flags,
                               IKSProgress* progress) {
  KSDataStoreId id{};
  HRESULT hr = source->get_DataStoreId(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  GUID rootId = kKsDataStoreRootClass;
  std::memcpy(reinterpret_cast<BYTE*>(&rootId) + 10, id.bytes, 6);
  ComPtr<IKSDataServerImport> importer;
  hr = Error().Ask(dataServer_.Get(), IID_IKSDataServerImport, &importer);
  if (SUCCEEDED(hr)) hr = importer->Import(sourceData, &rootId, filter, progress, flags);
  return FAILED(hr) ? Error().TakeOver(hr, importer.Get()) : hr;
}

// The target's default vault becomes the imported one (the source's default unless one was chosen), and the
// source's file-system setting comes along.
HRESULT CKSDataStore::TakeOverSettings(IKSExtendedDataStore2* source, const std::u16string& sourceName, BStr vault) {
  if (!vault.Get()) {
    const HRESULT hr = source->get_DefaultSection(&vault);
    if (FAILED(hr)) return Error().TakeOver(hr, source);
  }
  const std::u16string path = KsDataStoreKeyPath(Name());
  KsRegistryKey key;
  if (!key.Open(path, KEY_SET_VALUE)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  const std::u16string text(vault.View());
  if (RegSetValueExW(key.Get(), u"DefaultSection", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR))) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  }
  KsRegistryKey sourceKey;
  DWORD useFileSystem = 0, type = 0, size = sizeof useFileSystem;
  if (!sourceKey.Open(KsDataStoreKeyPath(sourceName), KEY_READ) ||
      RegQueryValueExW(sourceKey.Get(), u"UseKSFS", nullptr, &type, reinterpret_cast<BYTE*>(&useFileSystem), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof useFileSystem) {
    return S_OK;
  }
  if (RegSetValueExW(key.Get(), u"UseKSFS", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&useFileSystem),
                     sizeof useFileSystem) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  }
  return S_OK;
}
