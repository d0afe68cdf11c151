#include "environment/KsConfigurationObjects.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <algorithm>

namespace edm {

namespace {

// The defaults and the environment's own collections, reached over their own link classes as well.
constexpr const GUID* kReachedOtherwise[] = {&kKsDefaultDocumentTypeLink, &kKsDefaultPropertyDefCollectionLink,
                                             &kKsInternalPropertyDefCollectionLinkA,
                                             &kKsInternalPropertyDefCollectionLinkB,
                                             &kKsFolderSearchPropertyDefCollectionLink};

bool ReachedOtherwise(const GUID& link) {
  return std::any_of(std::begin(kReachedOtherwise), std::end(kReachedOtherwise),
                     [&](const GUID* other) { return *other == link; });
}

HRESULT ChildIds(CKSError& error, IInternalKSObject2* metaStoreObject, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = metaStoreObject->EnumChildren(GUID_NULL, &links);
  if (FAILED(hr)) return error.TakeOver(hr, metaStoreObject);
  while (links) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (hr != S_OK || fetched != 1) break;
    if (!ReachedOtherwise(record.linkKind)) ids->push_back(record.childId);
  }
  return S_OK;
}

}  // namespace

HRESULT KsConfigurationObjects(CKSError& error, IKSInternalSection* section, IInternalKSObject2* metaStoreObject,
                               std::vector<ComPtr<IKSObject>>* objects) {
  objects->clear();
  if (!section || !metaStoreObject) return error.Raise(E_UNEXPECTED);
  objects->push_back(ComPtr<IKSObject>(metaStoreObject));
  std::vector<GUID> ids;
  HRESULT hr = ChildIds(error, metaStoreObject, &ids);
  if (FAILED(hr)) return hr;
  std::vector<GUID> opened;
  for (const GUID& id : ids) {
    if (std::find(opened.begin(), opened.end(), id) != opened.end()) continue;
    opened.push_back(id);
    ComPtr<IKSObject> child;
    hr = section->OpenObject(id, &child);
    if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section);
    objects->push_back(child);
  }
  return S_OK;
}

}  // namespace edm
