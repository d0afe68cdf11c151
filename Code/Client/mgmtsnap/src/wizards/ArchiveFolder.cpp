#include "ArchiveFolder.h"

#include <KsToolsUi/KsOpenVault.h>

#include <KsTools/KsToolsArchive.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Files/Files.h>

#include <iterator>
#include <string>
#include <utility>

namespace {

constexpr LONG kNullForMissing = 2;

HRESULT FindFolder(IKSDocumentRepository* repository, std::u16string path, ComPtr<IDispatch>& folder) {
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
  ComPtr<IDispatch> found;
  HRESULT hr = S_OK;
  if (path.empty()) {
    hr = repository->get_Root(&found);
  } else {
    BStr id;
    hr = repository->PathToID(BStr((u"\\" + path).c_str()).Get(), &id);
    if (SUCCEEDED(hr)) hr = repository->GetFSObject(id.Get(), &found);
  }
  if (SUCCEEDED(hr) && !found) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) folder = std::move(found);
  return hr;
}

HRESULT ReadLastArchiving(IKSDocumentRepository* repository, IDispatch* folder, VARIANT* record) {
  const auto& kNames = kKsArchiveRecordProperties;
  VARIANT names;
  names.vt = VT_ARRAY | VT_BSTR;
  names.parray = SafeArrayCreateVector(VT_BSTR, 0, std::size(kNames));
  if (!names.parray) return E_OUTOFMEMORY;
  for (size_t i = 0; i < std::size(kNames); ++i) static_cast<BSTR*>(names.parray->pvData)[i] = SysAllocString(kNames[i]);
  const HRESULT hr = repository->LoadPropertyValuesEx(folder, &names, kNullForMissing, record);
  VariantClear(&names);
  return hr;
}

}  // namespace

HRESULT ArchiveFolder::Validate(const char16_t* computer, const char16_t* vault, const char16_t* folder,
                                VARIANT* lastArchiving) {
  if (lastArchiving) VariantInit(lastArchiving);
  if (!vault || !*vault) return E_INVALIDARG;
  KsOpenVault opened;
  HRESULT hr = opened.Open(computer, vault, nullptr, KsOpenVault::Access::kOutsideUsers);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> found;
  hr = FindFolder(opened.Repository(), folder ? folder : u"", found);
  if (SUCCEEDED(hr) && lastArchiving) hr = ReadLastArchiving(opened.Repository(), found.Get(), lastArchiving);
  return hr;
}

bool ArchiveFolder::CanWriteTo(const char16_t* destination) {
  if (!destination || !*destination) return false;
  const DWORD attributes = GetFileAttributesW(destination);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!CreateDirectoryW(destination, nullptr)) return false;
  RemoveDirectoryW(destination);
  return true;
}
