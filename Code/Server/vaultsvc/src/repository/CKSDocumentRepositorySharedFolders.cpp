// Shared workspaces: a folder that answers IKSSharedFolder with a workspace ID other than "" and "LWS" is the
// workspace of everything below it. A client asks which workspace an object (or a path that may not exist yet)
// falls in and where in it.
#include "repository/CKSDocumentRepository.h"
#include "folder/KsFolderMakers.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsFolder.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::u16string_view kLocalWorkspace = u"LWS";

bool IsSharedWorkspace(const BStr& id) { return id.Length() != 0 && id.View() != kLocalWorkspace; }

std::vector<std::u16string> Components(std::u16string_view path) {
  std::vector<std::u16string> parts;
  std::u16string current;
  for (OLECHAR c : path) {
    if (c == u'\\' || c == u'/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::u16string Joined(const std::vector<std::u16string>& parts, size_t first, size_t last) {
  std::u16string text;
  for (size_t i = first; i < last; ++i) text += u"\\" + parts[i];
  return text;
}

}  // namespace

HRESULT CKSDocumentRepository::FindSharedFolder(IDispatch* start, IDispatch** found, BSTR* workspaceId) {
  *found = nullptr;
  ComPtr<IKSFolder> folder;
  HRESULT hr = Error().Ask(start, IID_IKSFolder, folder.ReleaseAndGetAddressOf());
  while (SUCCEEDED(hr) && folder) {
    ComPtr<IKSSharedFolder> shared;
    if (SUCCEEDED(folder->QueryInterface(IID_IKSSharedFolder, reinterpret_cast<void**>(&shared)))) {
      BStr id;
      if (FAILED(hr = shared->get_WorkspaceID(&id))) return Error().TakeOver(hr, shared.Get());
      if (IsSharedWorkspace(id)) {
        *workspaceId = id.Detach();
        return Error().Ask(folder.Get(), IID_IDispatch, found);
      }
    }
    ComPtr<IDispatch> parent;
    if (FAILED(hr = folder->get_ParentFolder(&parent))) return Error().TakeOver(hr, folder.Get());
    folder.Reset();
    if (parent) hr = Error().Ask(parent.Get(), IID_IKSFolder, folder.ReleaseAndGetAddressOf());
  }
  return hr;
}

HRESULT CKSDocumentRepository::GetSharedFolder(IDispatch* object, BSTR* workspaceId, BSTR* relativePath,
                                               IDispatch** folder) {
  return Error().Guard([&] {
    if (workspaceId) *workspaceId = nullptr;
    if (relativePath) *relativePath = nullptr;
    if (folder) *folder = nullptr;
    if (!workspaceId || !relativePath || !folder || !object) return Error().Raise(E_POINTER);
    ComPtr<IKSFSObject> target;
    HRESULT hr = Error().Ask(object, IID_IKSFSObject, target.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    if (FAILED(hr = target->get_IsFolder(&isFolder))) return Error().TakeOver(hr, target.Get());
    ComPtr<IDispatch> start;
    if (isFolder) {
      start = object;
    } else if (FAILED(hr = target->get_ParentFolder(&start))) {
      return Error().TakeOver(hr, target.Get());
    }
    if (!start) return S_OK;  // a document filed in no folder
    ComPtr<IDispatch> shared;
    BStr id;
    if (FAILED(hr = FindSharedFolder(start.Get(), &shared, &id)) || !shared) return hr;
    ComPtr<IKSFSObject> sharedObject;
    if (FAILED(hr = Error().Ask(shared.Get(), IID_IKSFSObject, sharedObject.ReleaseAndGetAddressOf()))) return hr;
    BStr sharedPath, objectPath;
    if (FAILED(hr = sharedObject->get_Path(&sharedPath))) return Error().TakeOver(hr, sharedObject.Get());
    if (FAILED(hr = target->get_Path(&objectPath))) return Error().TakeOver(hr, target.Get());
    const std::u16string_view full = objectPath.View();
    BStr relative(full.substr(std::min(full.size(), static_cast<size_t>(sharedPath.Length()))));
    if (!relative.Get()) return Error().Raise(E_OUTOFMEMORY);
    *workspaceId = id.Detach();
    *relativePath = relative.Detach();
    *folder = shared.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::GetSharedFolderFromPath(BSTR path, BSTR* workspaceId, BSTR* relativePath,
                                                       IDispatch** folder) {
  return Error().Guard([&] {
    if (workspaceId) *workspaceId = nullptr;
    if (relativePath) *relativePath = nullptr;
    if (folder) *folder = nullptr;
    if (!workspaceId || !relativePath || !folder || !path) return Error().Raise(E_POINTER);
    const std::vector<std::u16string> parts = Components(path);
    // The longest head of the path that names an object; the rest is what the client is about to make there.
    for (size_t existing = parts.size(); existing > 0; --existing) {
      BStr head(Joined(parts, 0, existing).c_str()), id;
      if (!head.Get()) return Error().Raise(E_OUTOFMEMORY);
      HRESULT hr = PathToID(head.Get(), &id);
      if (hr == KSOM_E_OBJECTNOTFOUND) {
        Error().Clear();
        continue;
      }
      if (FAILED(hr)) return hr;
      ComPtr<IDispatch> object;
      if (FAILED(hr = GetFSObject(id.Get(), &object))) return hr;
      BStr workspace, relative;
      ComPtr<IDispatch> shared;
      if (FAILED(hr = GetSharedFolder(object.Get(), &workspace, &relative, &shared))) return hr;
      if (!shared) return S_OK;
      BStr whole((std::u16string(relative.View()) + Joined(parts, existing, parts.size())).c_str());
      if (!whole.Get()) return Error().Raise(E_OUTOFMEMORY);
      *workspaceId = workspace.Detach();
      *relativePath = whole.Detach();
      *folder = shared.Detach();
      return S_OK;
    }
    return S_OK;
  });
}

// Shared workspaces are offered in a vault only where a folder type allows them: the folder types are the
// objects below the meta store's object over the folder-type link.
HRESULT CKSDocumentRepository::get_SharedFolderSupportAllowed(VARIANT_BOOL* allowed) {
  return Error().Guard([&] {
    if (!allowed) return Error().Raise(E_POINTER);
    *allowed = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IUnknown> store;
    HRESULT hr = GetMetaStoreObject(&store);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> storeObject;
    if (FAILED(hr = Error().Ask(store.Get(), IID_IKSObject, storeObject.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IEnumKSLINK> links;
    if (FAILED(hr = storeObject->EnumChildren(kKsFolderTypesLink, &links))) {
      return Error().TakeOver(hr, storeObject.Get());
    }
    while (links) {
      KSLINK batch[64];
      ULONG fetched = 0;
      if (FAILED(hr = links->Next(64, batch, &fetched))) return Error().TakeOver(hr, links.Get());
      for (ULONG i = 0; i < fetched; ++i) {
        ComPtr<IKSObject> type;
        if (FAILED(hr = Section()->OpenObject(batch[i].childId, &type))) return Error().TakeOver(hr, Section());
        // Read as the folder type's model keeps the switch.
        ComPtr<IKSFolderType> model;
        if (FAILED(hr = edm::KsCreateFolderTypeObject(Module(), &model))) return Error().Raise(hr);
        ComPtr<IPersistKSObject> bound;
        if (FAILED(hr = Error().Ask(model.Get(), IID_IPersistKSObject, bound.ReleaseAndGetAddressOf()))) return hr;
        if (FAILED(hr = bound->InitializeObject(nullptr, type.Get()))) return Error().TakeOver(hr, bound.Get());
        VARIANT_BOOL allows = VARIANT_FALSE;
        if (FAILED(hr = model->get_AllowSFS(&allows))) return Error().TakeOver(hr, model.Get());
        if (allows) {
          *allowed = VARIANT_TRUE;
          return S_OK;
        }
      }
      if (hr != S_OK || fetched < 64) break;
    }
    return S_OK;
  });
}
