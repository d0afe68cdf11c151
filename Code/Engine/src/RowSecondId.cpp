#include "RowSecondId.h"

#include <algorithm>
#include <vector>
#include <Engine/EngineLinks.h>

namespace {

// Depth of a link's level in the path: 0 context-free, i + 1 for path[i], -1 when not on the path.
int Depth(const StorePath& path, const GUID& level) {
  if (level == GUID_NULL) return 0;
  auto it = std::find(path.begin(), path.end(), level);
  return it == path.end() ? -1 : static_cast<int>(it - path.begin()) + 1;
}

HRESULT VersionOf(StoreTransaction& txn, const StorePath& path, const GUID& item, GUID* out) {
  StoreLinkFilter filter;
  filter.parent = item;
  filter.role = kKsVersionLink;
  std::vector<StoreLink> links;
  HRESULT hr = txn.FindLinks(filter, path, &links);
  if (hr < 0) return hr;
  int best = -1;
  for (const StoreLink& link : links) {  // ordered by creation date: a later one of the same depth wins
    int depth = Depth(path, link.level);
    if (depth >= 0 && depth >= best) {
      best = depth;
      *out = link.key.child;
    }
  }
  return S_OK;
}

HRESULT LinkObjectOf(StoreTransaction& txn, const StorePath& path, const GUID& item, GUID* out) {
  StoreLinkFilter filter;
  filter.child = item;
  std::vector<StoreLink> links;
  HRESULT hr = txn.FindLinks(filter, path, &links);
  if (hr < 0) return hr;
  for (const StoreLink& link : links) {
    if (link.key.linkObject != GUID_NULL && link.key.role != kKsVersionLink) {
      *out = link.key.linkObject;
      break;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT RowSecondId::Of(StoreTransaction& txn, const StorePath& path, const GUID& item, GUID* out) {
  *out = GUID_NULL;
  HRESULT hr = VersionOf(txn, path, item, out);
  if (hr < 0 || *out != GUID_NULL) return hr < 0 ? hr : S_OK;
  hr = LinkObjectOf(txn, path, item, out);
  return hr < 0 ? hr : S_OK;
}
