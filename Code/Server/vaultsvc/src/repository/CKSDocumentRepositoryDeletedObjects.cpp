// The objects deleted between two moments. A document or folder is deleted when it leaves its folder and lies in
// no folder afterwards (it stays in the vault until it is purged or undeleted). The object layer's history view of
// a folder's links shows exactly those: the ended links whose child was not filed again since. So every folder of
// the tree is walked, the deleted ones too (opened as they were when they left), and an object counts when the
// link it left by ended inside the span. An object moved to another folder, or filed again since, is not listed;
// a purged one is gone. A folder the caller may not read is passed over with what lies below it.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsChildLinks.h"
#include "KsModelIds.h"
#include "edm/KsQuerySets.h"

#include <Base/Guid.h>

#include <limits>
#include <set>
#include <vector>

HRESULT CKSDocumentRepository::GetDeletedObjects(DATE from, DATE to, IDispatch** objects) {
  return Error().Guard([&] {
    if (!objects) return Error().Raise(E_POINTER);
    *objects = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (to == 0) to = std::numeric_limits<DATE>::max();  // up to the present
    ComPtr<IKSObject> rootFolder;
    HRESULT hr = GetRootFolder(&rootFolder);
    if (FAILED(hr)) return hr;
    std::set<GUID> listed;
    std::vector<GUID> deleted;
    std::vector<ComPtr<IKSObject>> folders{rootFolder};
    while (!folders.empty()) {
      ComPtr<IKSObject> folder = std::move(folders.back());
      folders.pop_back();
      hr = edm::KsForEachChildLink(Error(), folder.Get(), kKsFolderContainmentLink, edm::KsLinkView::Live,
                                   [&](const KSLINK& record) {
                                     ComPtr<IKSObject> child;
                                     HRESULT opened = Section()->OpenObject(record.childId, &child);
                                     if (opened == E_ACCESSDENIED) {
                                       Error().ClearErrorInfo();  // what the caller may not see stays unseen
                                       return S_OK;
                                     }
                                     if (FAILED(opened)) return Error().TakeOver(opened, Section());
                                     folders.push_back(std::move(child));
                                     return S_OK;
                                   });
      if (FAILED(hr)) return hr;
      for (const GUID* link : {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
        hr = edm::KsForEachChildLink(Error(), folder.Get(), *link, edm::KsLinkView::Ended, [&](const KSLINK& record) {
          // A deleted folder's own deleted children left it before it left the tree.
          if (link == &kKsFolderContainmentLink) {
            ComPtr<IKSObject> former;
            HRESULT opened = Section()->OpenObject(record.childId, &former);
            if (FAILED(opened)) {
              Error().ClearErrorInfo();
              opened = folder->GetFormerChild(const_cast<KSLINK*>(&record), &former);
              if (FAILED(opened)) return Error().TakeOver(opened, folder.Get());
            }
            folders.push_back(std::move(former));
          }
          if (record.deleted > from && record.deleted <= to && listed.insert(record.childId).second) {
            deleted.push_back(record.childId);
          }
          return S_OK;
        });
        if (FAILED(hr)) return hr;
      }
    }
    ComPtr<IKSObjectQuery> all, found;
    hr = Section()->CreateQuery(0, 1, &all);
    if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    if (FAILED(hr = edm::KsQueryOfIds(Error(), Section(), all.Get(), deleted, &found))) return hr;
    return Error().Ask(found.Get(), IID_IDispatch, objects);
  });
}
