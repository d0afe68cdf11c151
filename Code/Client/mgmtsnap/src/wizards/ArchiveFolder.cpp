#include "ArchiveFolder.h"

#include <KsToolsUi/KsOpenVault.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Files/Files.h>

#include <string>

namespace {

HRESULT FindFolder(IKSDocumentRepository* repository, std::u16string path) {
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
  return hr;
}

}  // namespace

HRESULT ArchiveFolder::Validate(const char16_t* computer, const char16_t* vault, const char16_t* folder) {
  if (!vault || !*vault) return E_INVALIDARG;
  KsOpenVault opened;
  const HRESULT hr = opened.Open(computer, vault, nullptr, KsOpenVault::Access::kOutsideUsers);
  if (FAILED(hr)) return hr;
  return FindFolder(opened.Repository(), folder ? folder : u"");
}

bool ArchiveFolder::CanWriteTo(const char16_t* destination) {
  if (!destination || !*destination) return false;
  const DWORD attributes = GetFileAttributesW(destination);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!CreateDirectoryW(destination, nullptr)) return false;
  RemoveDirectoryW(destination);
  return true;
}
