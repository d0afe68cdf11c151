// Vault paths: "\" and the display names of the folders below the vault's root folder down to the object, joined
// by "\" ("/" is taken as well); the root folder's own path is "\". A name is looked for among the sub-folders
// first, then among the documents of the folder.
#include "repository/CKSDocumentRepository.h"
#include "KsModelIds.h"
#include "edm/KsFirstChildNamed.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsDocument.h>

#include <string>
#include <vector>

namespace {


std::vector<std::u16string> PathComponents(const OLECHAR* path) {
  std::vector<std::u16string> components;
  std::u16string current;
  for (const OLECHAR* p = path; *p; ++p) {
    if (*p == u'\\' || *p == u'/') {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

}  // namespace

// The child of folder named name: a sub-folder, else a document; KSOM_E_OBJECTNOTFOUND raised for neither. Of
// several children of the name, the one filed first.
HRESULT CKSDocumentRepository::FindPathComponent(IKSObject* folder, const std::u16string& name, IKSObject** child) {
  BStr text(name.c_str());
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    const HRESULT hr = edm::KsFindChildByDisplayName(Error(), Section(), folder, link, text.Get(), child);
    if (FAILED(hr) || *child) return hr;
  }
  Error().Clear();
  return Error().Raise(KSOM_E_OBJECTNOTFOUND);
}

HRESULT CKSDocumentRepository::PathToID(BSTR path, BSTR* id) {
  return Error().Guard([&] {
    if (id) *id = nullptr;
    if (!path || !*path || !id) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    // A path starts at the root folder as get_Root hands it out: a new vault's is made at the first that asks.
    ComPtr<IKSObject> current;
    HRESULT hr = GetRootFolder(&current);
    if (FAILED(hr)) return hr;
    for (const std::u16string& name : PathComponents(path)) {
      ComPtr<IKSObject> child;
      if (FAILED(hr = FindPathComponent(current.Get(), name, &child))) return hr;
      current = child;
    }
    return Error().TakeOverFailure(current->GetIDText(id), current.Get());
  });
}

HRESULT CKSDocumentRepository::get_DocumentCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  // Every object filed as a document in a folder, in every context.
  ComPtr<IKSObjectQuery> all, documents;
  HRESULT hr = Section()->CreateQuery(0, 1, &all);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = all->Navigate1(kKsDocumentContainmentLink, 1, &documents))) return Error().TakeOver(hr, all.Get());
  return Error().TakeOverFailure(documents->get_Count(count), documents.Get());
}

HRESULT CKSDocumentRepository::IDToPath(BSTR id, BSTR* path) {
  return Error().Guard([&] {
    if (path) *path = nullptr;
    if (!id || !path) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IDispatch> object;
    HRESULT hr = GetFSObject(id, &object);
    if (FAILED(hr)) return hr;
    ComPtr<IKSFSObject> fileObject;
    if (FAILED(hr = Error().Ask(object.Get(), IID_IKSFSObject, fileObject.ReleaseAndGetAddressOf()))) return hr;
    return Error().TakeOverFailure(fileObject->get_Path(path), fileObject.Get());
  });
}
