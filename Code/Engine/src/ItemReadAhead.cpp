#include "ItemReadAhead.h"

#include "StoreKeptRows.h"

#include <algorithm>
#include <vector>

HRESULT ItemReadAhead::Exists(StoreRows& rows, const GUID& id, bool* exists) {
  *exists = false;
  const uint64_t generation = StoreKeptRows::WriteGeneration();
  if (generation == generation_ && known_.count(id)) {
    used_ = used_ || id != asked_;
    *exists = true;
    return S_OK;
  }
  ahead_ = used_ && generation == generation_ ? std::min(ahead_ * 2, kMostAhead) : kFewestAhead;
  used_ = false;
  known_.clear();
  std::vector<GUID> found;
  HRESULT hr = rows.ListCurrentItemsFrom(id, ahead_, &found);
  if (FAILED(hr)) return hr;
  generation_ = generation;
  asked_ = id;
  known_.insert(found.begin(), found.end());
  *exists = !found.empty() && found.front() == id;
  return S_OK;
}
