#include "KsVaultFolderLinks.h"

#include "KsModelIds.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <algorithm>

HRESULT KsVaultFolderLinks::OpenVault(CKSError& error, IKSDataStore* store, ComPtr<IKSSection>& section,
                                      ComPtr<IKSObject>& root) {
  if (!store) return error.Raise(E_INVALIDARG);
  HRESULT hr = error.TakeOverFailure(store->OpenSection(nullptr, nullptr, 0, nullptr, 2, nullptr, &section), store);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(section->get_RootObject(&root), section.Get());
  return hr;
}

HRESULT KsVaultFolderLinks::LinksOf(CKSError& error, IKSObject* parent, const GUID& role,
                                    std::vector<KSLINK>* links) {
  links->clear();
  ComPtr<IEnumKSLINK> found;
  HRESULT hr = error.TakeOverFailure(parent->EnumChildren(role, &found), parent);
  if (FAILED(hr)) return hr;
  KSLINK link{};
  ULONG fetched = 0;
  while ((hr = found->Next(1, &link, &fetched)) == S_OK && fetched == 1) links->push_back(link);
  if (FAILED(hr)) return error.TakeOver(hr, found.Get());
  std::stable_sort(links->begin(), links->end(),
                   [](const KSLINK& a, const KSLINK& b) { return a.created < b.created; });
  return S_OK;
}

HRESULT KsVaultFolderLinks::MoveChildren(CKSError& error, IKSObject* from, IKSObject* to, const GUID& role) {
  std::vector<KSLINK> children;
  HRESULT hr = LinksOf(error, from, role, &children);
  for (const KSLINK& child : children) {
    if (FAILED(hr)) break;
    hr = error.TakeOverFailure(to->AddRelationByID(GUID_NULL, child.childId, role, 1), to);
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(from->RemoveChildByID(child.childId, role), from);
  }
  return hr;
}

HRESULT KsVaultFolderLinks::MergeFolder(CKSError& error, IKSObject* parent, const GUID& role, IKSObject* folder,
                                        const GUID& folderId, IKSObject* kept) {
  HRESULT hr = MoveChildren(error, folder, kept, kKsFolderContainmentLink);
  if (SUCCEEDED(hr)) hr = MoveChildren(error, folder, kept, kKsDocumentContainmentLink);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(parent->RemoveChildByID(folderId, role), parent);
  return hr;
}
