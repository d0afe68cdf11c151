// The folder's deleted items: one row per child folder, then per document, whose link to this folder has ended,
// opened as it was just before the link ended, in the context that made the link, and keyed by its ID text. And
// the undeletion of one of them: the item, as it was when it left, filed here again.
#include "folder/CKSFolder.h"

#include "edm/KsChildLinks.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectNames.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

constexpr LONG kReadOnly = 1;
constexpr LONG kInRecordContext = 1;
// One millisecond as a part of a day: a row shows the item just before it left the folder.
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;

}  // namespace

HRESULT CKSFolder::AddDeletedRows(REFGUID link, IKSTableViewCollectionWrite *rows) {
  return KsForEachChildLink(Error(), PersistentObject(), link, KsLinkView::Ended, [&](const KSLINK &record) {
    if (record.deleted == 0) return S_OK;  // still a child
    BStr text;
    HRESULT hr = GetSection()->IdToString(record.childId, &text);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    const VariantValue key(text.Get());
    hr = rows->AddEntry(kInRecordContext, record.createdContext, record.deleted - kOneMillisecond, record.childId,
                        key.Get(), key.Get());
    return FAILED(hr) ? Error().TakeOver(hr, rows) : S_OK;
  });
}

HRESULT CKSFolder::get_DeletedFSObjects(IDispatch **objects) {
  return Error().Guard([&] {
    if (!objects) return Error().Raise(E_INVALIDARG);
    *objects = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IUnknown> made;
    HRESULT hr = GetSection()->CreateTableViewCollection(kReadOnly, &made);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSTableViewCollectionWrite> rows;
    if (FAILED(hr = Error().Ask(made.Get(), IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = AddDeletedRows(kKsFolderContainmentLink, rows.Get())) ||
        FAILED(hr = AddDeletedRows(kKsDocumentContainmentLink, rows.Get()))) {
      return hr;
    }
    return Error().Ask(made.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IKSTableViewROCollection **>(objects));
  });
}

// The latest ended link of this folder to id over link into *record; S_FALSE when there is none.
HRESULT CKSFolder::FindEndedLink(REFGUID link, REFGUID id, KSLINK *record) {
  bool found = false;
  HRESULT hr = KsForEachChildLink(Error(), PersistentObject(), link, KsLinkView::Ended, [&](const KSLINK &next) {
    if (next.childId != id || next.deleted == 0) return S_OK;
    if (!found || next.deleted > record->deleted) *record = next;
    found = true;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  return found ? S_OK : S_FALSE;
}

// The item must be in no folder now, must have left this one, and its name must be free here. Checks first, then
// the change: the object layer files the item here again, with what it holds (a folder's own children never left
// it), and a document is marked for the full-text index. A failure once the item is filed again revokes the
// section's transaction, so an undeletion is whole or nothing.
HRESULT CKSFolder::UnDeleteFSObject(BSTR idText) {
  return Error().Guard([&] {
    if (!idText || !*idText) return Error().Raise(E_INVALIDARG);
    if (!Bound()) return NotBound();
    GUID id{};
    HRESULT hr = GetSection()->IdFromString(idText, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> present;
    hr = GetSection()->OpenObject(id, &present);
    if (hr == KSOM_E_OBJECTWASDELETED) {
      Error().ClearErrorInfo();
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, GetSection());
    } else {
      for (const GUID *link : {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
        LONG parents = 0;
        if (FAILED(hr = present->GetParentCount(*link, &parents))) return Error().TakeOver(hr, present.Get());
        if (parents > 0) return Error().Raise(KSEDM_E_ONLYONEPARENTFOLDERALLOWED);
      }
    }
    KSLINK record{};
    const GUID *link = &kKsFolderContainmentLink;
    if ((hr = FindEndedLink(*link, id, &record)) == S_FALSE) {
      link = &kKsDocumentContainmentLink;
      hr = FindEndedLink(*link, id, &record);
    }
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return Error().Raise(KSOM_E_WASNOTMYCHILD);  // never deleted from this folder
    const bool isFolder = link == &kKsFolderContainmentLink;
    if (FAILED(hr = CheckPrivilege(isFolder ? u"_FOLDER_UNDELETE" : u"_DOCUMENT_UNDELETE", 0, E_ACCESSDENIED))) {
      return hr;
    }
    ComPtr<IKSObject> former;
    if (record.created == record.deleted && present) {
      // Filed here and deleted in one transaction: the item has no state from before it left but the one it has.
      former = present;
    } else if (FAILED(hr = PersistentObject()->GetFormerChild(&record, &former))) {
      return Error().TakeOver(hr, PersistentObject());
    }
    BStr name;
    if (FAILED(hr = former->GetDisplayName(&name))) return Error().TakeOver(hr, former.Get());
    if (FAILED(hr = KsCheckNameFree(*this, name.Get(), PersistentObject(), nullptr))) return hr;
    if (FAILED(hr = PersistentObject()->RestoreChild(*link, former.Get()))) {
      return Error().TakeOver(hr, PersistentObject());
    }
    hr = isFolder ? UnDeleteContents(id) : MarkRestoredDocument(id);
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

// A folder is deleted only once it is empty: its documents and sub-folders left it before it left its parent.
// They come back with it, each through the restored folder's own undeletion (its checks, its privilege), unless it
// lies in a folder again meanwhile.
HRESULT CKSFolder::UnDeleteContents(REFGUID id) {
  ComPtr<IKSObject> restored;
  HRESULT hr = GetSection()->OpenObject(id, &restored);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSFolder> folder;
  if (FAILED(hr = WrapObject(Module(), restored.Get(), &folder))) return hr;
  std::vector<GUID> children;
  for (const GUID *link : {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
    if (FAILED(hr = FormerChildrenOf(restored.Get(), *link, &children))) return hr;
  }
  for (const GUID &child : children) {
    BStr text;
    if (FAILED(hr = GetSection()->IdToString(child, &text))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = folder->UnDeleteFSObject(text.Get()))) return Error().TakeOver(hr, folder.Get());
  }
  return S_OK;
}

// The children whose link to folder over link has ended and that lie in no folder now, each once, added to ids.
HRESULT CKSFolder::FormerChildrenOf(IKSObject *folder, REFGUID link, std::vector<GUID> *ids) {
  return KsForEachChildLink(Error(), folder, link, KsLinkView::Ended, [&](const KSLINK &record) {
    if (record.deleted == 0 || std::find(ids->begin(), ids->end(), record.childId) != ids->end()) return S_OK;
    ComPtr<IKSObject> child;
    if (FAILED(GetSection()->OpenObject(record.childId, &child))) {
      Error().ClearErrorInfo();  // purged meanwhile: nothing to bring back
      return S_OK;
    }
    LONG parents = 0, documentParents = 0;
    HRESULT hr = child->GetParentCount(kKsFolderContainmentLink, &parents);
    if (SUCCEEDED(hr)) hr = child->GetParentCount(kKsDocumentContainmentLink, &documentParents);
    if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
    if (parents + documentParents == 0) ids->push_back(record.childId);
    return S_OK;
  });
}

HRESULT CKSFolder::MarkRestoredDocument(REFGUID id) {
  ComPtr<IKSObject> restored;
  HRESULT hr = GetSection()->OpenObject(id, &restored);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IInternalKSObject2> document;
  if (FAILED(hr = Error().Ask(restored.Get(), IID_IInternalKSObject2, document.ReleaseAndGetAddressOf()))) return hr;
  return Error().TakeOverFailure(document->MarkFullTextUpdated(), document.Get());
}

}  // namespace edm
