// Purging deleted children for good: whether a deleted folder's whole tree can be reached (and so purged), and the
// purge of a deleted document or folder tree, reported to the caller's progress sink.
//
// A purge destroys data for good, so it is asked of the folder the item was deleted from: the item must be a
// former child of this folder that no folder holds any longer, and the caller needs the purge privilege and the
// right to edit this folder. A tree that holds an object the caller cannot reach, or one another folder still
// holds, is not purged at all.
#include "folder/CKSFolder.h"

#include "edm/KsContainerLookups.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomObjectQuery.h>

#include <utility>
#include <vector>
#include <objsrv/KsomObjectFaces.h>

namespace edm {

namespace {

constexpr char16_t kPurgePrivilege[] = u"_DOCUMENT_PURGE";

// The caller's progress sink: none stays none, a sink that refuses access is dropped, other failures end the call.
HRESULT ProgressOf(CKSError& error, IDispatch* sink, IKSProgress** progress) {
  *progress = nullptr;
  if (!sink) return S_OK;
  HRESULT hr = sink->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(progress));
  if (hr == E_ACCESSDENIED) {
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, sink) : S_OK;
}

HRESULT Report(CKSError& error, IKSProgress* progress, LONG position) {
  if (!progress) return S_OK;
  return error.TakeOverFailure(progress->SetPosition(position), progress);
}

// Whether object is held by more than one folder over link (then it is no folder tree's alone).
HRESULT HeldElsewhere(CKSError& error, IKSObject* object, REFGUID link, bool* shared) {
  LONG parents = 0;
  HRESULT hr = object->GetParentCount(link, &parents);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  *shared = parents > 1;
  return S_OK;
}

HRESULT ReadLinks(CKSError& error, IKSObject* folder, REFGUID link, std::vector<KSLINK>* records) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = folder->EnumChildren(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, folder);
  for (; links;) {
    KSLINK batch[64];
    ULONG fetched = 0;
    hr = links->Next(64, batch, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    records->insert(records->end(), batch, batch + fetched);
    if (hr != S_OK || fetched < 64) break;
  }
  return S_OK;
}

}  // namespace

// Depth first: the sub-folders, then the documents, then the folder itself; each reachable object that no other
// folder holds counts once.
HRESULT CKSFolder::WalkTree(IKSObject* folder, LONG* counter, IKSProgress* progress) {
  std::vector<KSLINK> folders, documents;
  HRESULT hr = ReadLinks(Error(), folder, kKsFolderContainmentLink, &folders);
  if (SUCCEEDED(hr)) hr = ReadLinks(Error(), folder, kKsDocumentContainmentLink, &documents);
  for (size_t i = 0; SUCCEEDED(hr) && i < folders.size(); ++i) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = GetSection()->OpenObject(folders[i].childId, &child))) return Error().TakeOver(hr, GetSection());
    hr = WalkTree(child.Get(), counter, progress);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < documents.size(); ++i) {
    ComPtr<IKSObject> document;
    if (FAILED(hr = GetSection()->OpenObject(documents[i].childId, &document)))
      return Error().TakeOver(hr, GetSection());
    bool shared = false;
    if (FAILED(hr = HeldElsewhere(Error(), document.Get(), kKsDocumentContainmentLink, &shared))) return hr;
    if (shared) continue;
    hr = Report(Error(), progress, ++*counter);
  }
  if (FAILED(hr)) return hr;
  bool shared = false;
  if (FAILED(hr = HeldElsewhere(Error(), folder, kKsFolderContainmentLink, &shared)) || shared) return hr;
  return Report(Error(), progress, ++*counter);
}

HRESULT CKSFolder::IsSafeToPurgeFolder(IKSFolder* folder, LONG* total, LONG* hidden, IDispatch* progress) {
  return Error().Guard([&] {
    if (!total || !hidden) return Error().Raise(E_POINTER);
    *total = 0;
    *hidden = 0;
    if (!Bound()) return NotBound();
    ComPtr<IKSProgress> sink;
    HRESULT hr = ProgressOf(Error(), progress, &sink);
    if (FAILED(hr)) return hr;
    if (!folder) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSObject> object;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, folder, &object))) return hr;
    // The tree as the object layer counts it, whatever the caller may see: the folders below, their documents and
    // the folder itself.
    LONG folders = 0, documents = 0;
    for (auto [link, count] : {std::pair{&kKsFolderContainmentLink, &folders},
                               std::pair{&kKsDocumentContainmentLink, &documents}}) {
      ComPtr<IKSObjectQuery> below;
      hr = KsLookupInContainer(this, object.Get(), true, true, &kKsFolderContainmentLink, link, nullptr, &below);
      if (FAILED(hr)) return hr;
      if (FAILED(hr = below->get_Count(count))) return Error().TakeOver(hr, below.Get());
    }
    const LONG tree = folders + documents + 1;
    if (sink) {
      hr = sink->SetTotal(tree);
      if (SUCCEEDED(hr)) hr = sink->SetPosition(0);
      if (FAILED(hr)) return Error().TakeOver(hr, sink.Get());
    }
    LONG walked = 0;
    if (FAILED(hr = WalkTree(object.Get(), &walked, sink.Get()))) return hr;
    *total = tree;
    if (walked >= tree) return S_OK;
    *hidden = tree - walked;
    return S_FALSE;
  });
}

// The same order as the walk; what was purged stays purged when a later step fails.
HRESULT CKSFolder::PurgeTree(IKSObject* folder, LONG* counter, IKSProgress* progress) {
  std::vector<KSLINK> folders, documents;
  HRESULT hr = ReadLinks(Error(), folder, kKsFolderContainmentLink, &folders);
  if (SUCCEEDED(hr)) hr = ReadLinks(Error(), folder, kKsDocumentContainmentLink, &documents);
  for (size_t i = 0; SUCCEEDED(hr) && i < folders.size(); ++i) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = GetSection()->OpenObject(folders[i].childId, &child))) return Error().TakeOver(hr, GetSection());
    hr = PurgeTree(child.Get(), counter, progress);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < documents.size(); ++i) {
    hr = Error().TakeOverFailure(GetSection()->PurgeObject(documents[i].childId), GetSection());
    if (SUCCEEDED(hr)) hr = Report(Error(), progress, ++*counter);
  }
  if (FAILED(hr)) return hr;
  GUID id{};
  if (FAILED(hr = folder->GetID(&id))) return Error().TakeOver(hr, folder);
  hr = Error().TakeOverFailure(GetSection()->PurgeObject(id), GetSection());
  return SUCCEEDED(hr) ? Report(Error(), progress, ++*counter) : hr;
}

// S_OK when item was this folder's child over link and no folder holds it now.
HRESULT CKSFolder::CheckDeletedChild(IKSObject* item, REFGUID link) {
  LONG parents = 0;
  HRESULT hr = item->GetParentCount(link, &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  if (parents > 0) return Error().Raise(E_UNEXPECTED);  // a live object is not purged
  GUID id{};
  if (FAILED(hr = item->GetID(&id))) return Error().TakeOver(hr, item);
  ComPtr<IEnumKSLINK> links;
  if (FAILED(hr = PersistentObject()->EnumChildrenEx(link, &links))) return Error().TakeOver(hr, PersistentObject());
  for (; links;) {
    KSLINK batch[64];
    ULONG fetched = 0;
    hr = links->Next(64, batch, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    for (ULONG i = 0; i < fetched; ++i) {
      if (batch[i].childId == id && batch[i].deleted > 0) return S_OK;
    }
    if (hr != S_OK || fetched < 64) break;
  }
  return Error().Raise(E_INVALIDARG);  // never deleted from this folder
}

HRESULT CKSFolder::PurgeFSObject(IKSFSObject* item, IDispatch* progress) {
  return Error().Guard([&] {
    if (!item) return Error().Raise(E_POINTER);
    if (!Bound()) return NotBound();
    ComPtr<IKSProgress> sink;
    HRESULT hr = ProgressOf(Error(), progress, &sink);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CheckPrivilege(kPurgePrivilege, 0, E_ACCESSDENIED))) return hr;
    ComPtr<IKSObjectSecurity> security;
    hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    LONG mask = 0;
    if (FAILED(hr = security->GetObjectAccessMask(&mask))) return Error().TakeOver(hr, security.Get());
    if (!(mask & kKsRightEdit)) return Error().Raise(E_ACCESSDENIED);
    ComPtr<IKSObject> object;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, item, &object))) return hr;
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    if (FAILED(hr = item->get_IsFolder(&isFolder))) return Error().TakeOver(hr, item);
    const GUID& link = isFolder ? kKsFolderContainmentLink : kKsDocumentContainmentLink;
    if (FAILED(hr = CheckDeletedChild(object.Get(), link))) return hr;
    if (!isFolder) {
      GUID id{};
      if (FAILED(hr = object->GetID(&id))) return Error().TakeOver(hr, object.Get());
      if (FAILED(hr = Error().TakeOverFailure(GetSection()->PurgeObject(id), GetSection()))) return hr;
      if (!sink) return S_OK;
      hr = sink->SetTotal(1);
      if (SUCCEEDED(hr)) hr = sink->SetPosition(1);
      return Error().TakeOverFailure(hr, sink.Get());
    }
    ComPtr<IKSFolder> deleted;
    if (FAILED(hr = Error().Ask(item, IID_IKSFolder, deleted.ReleaseAndGetAddressOf()))) return hr;
    LONG total = 0, hidden = 0;
    hr = IsSafeToPurgeFolder(deleted.Get(), &total, &hidden, nullptr);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return Error().Raise(KSEDM_E_CANNOTPURGE, 1);
    if (sink && FAILED(hr = sink->SetTotal(total))) return Error().TakeOver(hr, sink.Get());
    LONG counter = 0;
    return PurgeTree(object.Get(), &counter, sink.Get());
  });
}

}  // namespace edm
