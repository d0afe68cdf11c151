#include "KsVaultRootFolders.h"

#include "KsCheckFindings.h"
#include "KsModelIds.h"
#include "KsVaultFolderLinks.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>

#include <vector>

namespace {

constexpr char16_t kKind[] = u"a root folder more than the vault's one";

// Moves the contents of the root folder of link into kept and takes it from the root object.
HRESULT TakeRootFolder(CKSError& error, IKSSection* section, IKSObject* root, IKSObject* kept, const KSLINK& link) {
  ComPtr<IKSObject> folder;
  HRESULT hr = error.TakeOverFailure(section->OpenObject(link.childId, &folder), section);
  if (SUCCEEDED(hr)) {
    hr = KsVaultFolderLinks::MergeFolder(error, root, kKsRootFolderLink, folder.Get(), link.childId, kept);
  }
  return hr;
}

}  // namespace

HRESULT KsVaultRootFolders::Count(CKSError& error, IKSDataStore* store, LONG* count) {
  *count = 0;
  ComPtr<IKSSection> section;
  ComPtr<IKSObject> root;
  std::vector<KSLINK> links;
  HRESULT hr = KsVaultFolderLinks::OpenVault(error, store, section, root);
  if (SUCCEEDED(hr)) hr = KsVaultFolderLinks::LinksOf(error, root.Get(), kKsRootFolderLink, &links);
  if (section) section->Abort();  // it only read
  *count = static_cast<LONG>(links.size());
  return hr;
}

HRESULT KsVaultRootFolders::Mend(CKSError& error, IKSDataStore* store, LONG* taken) {
  *taken = 0;
  ComPtr<IKSSection> section;
  ComPtr<IKSObject> root, kept;
  std::vector<KSLINK> links;
  HRESULT hr = KsVaultFolderLinks::OpenVault(error, store, section, root);
  if (SUCCEEDED(hr)) hr = KsVaultFolderLinks::LinksOf(error, root.Get(), kKsRootFolderLink, &links);
  if (SUCCEEDED(hr) && links.size() > 1) {
    hr = error.TakeOverFailure(section->OpenObject(links.front().childId, &kept), section.Get());
    for (size_t i = 1; SUCCEEDED(hr) && i < links.size(); ++i) {
      hr = TakeRootFolder(error, section.Get(), root.Get(), kept.Get(), links[i]);
    }
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(section->Commit(), section.Get());
    if (SUCCEEDED(hr)) *taken = static_cast<LONG>(links.size() - 1);
  }
  if (section && (FAILED(hr) || links.size() <= 1)) section->Abort();
  return hr;
}

std::u16string KsVaultRootFolders::AddFinding(const std::u16string& findings, LONG extra) {
  return KsCheckFindings::Add(findings, kKind, extra);
}
