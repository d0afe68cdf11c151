#include "ItemReadAhead.h"

#include "StoreKeptRows.h"

#include <algorithm>

HRESULT ItemReadAhead::Exists(StoreRows& rows, const GUID& id, bool* exists) {
  *exists = false;
  const uint64_t generation = StoreKeptRows::WriteGeneration();
  if (generation != generation_) Forget(generation);
  if (!whole_ && Covered(id)) {
    used_ = used_ || id != asked_;
    *exists = known_.count(id) > 0;
    return S_OK;
  }
  if (!whole_ && WholeReadPays(rows)) {
    HRESULT hr = ReadWhole(rows);
    if (FAILED(hr)) return hr;
  }
  if (whole_) {
    *exists = std::binary_search(all_.begin(), all_.end(), id);
    return S_OK;
  }
  return LookAhead(rows, id, exists);
}

void ItemReadAhead::Forget(uint64_t generation) {
  generation_ = generation;
  known_.clear();
  ahead_ = kFewestAhead;
  used_ = false;
  looked_ = false;
  looks_ = 0;
  whole_ = false;
  all_.clear();
  all_.shrink_to_fit();
}

bool ItemReadAhead::WholeReadPays(StoreRows& rows) {
  if (wholeTooLarge_ || looks_ < kLooksBeforeWhole) return false;
  if (estimate_ < 0) {
    int64_t estimate = 0;
    estimate_ = SUCCEEDED(rows.EstimateItemRows(&estimate)) && estimate > 0 ? estimate : 0;
  }
  if (estimate_ > static_cast<int64_t>(kMostWhole) * 4) wholeTooLarge_ = true;  // mostly current versions or not
  return !wholeTooLarge_ && static_cast<int64_t>(looks_) * 100 >= estimate_;
}

HRESULT ItemReadAhead::ReadWhole(StoreRows& rows) {
  HRESULT hr = rows.ListCurrentItemsFrom(GUID{}, kMostWhole + 1, &all_);
  if (FAILED(hr)) {
    all_.clear();
    return hr;
  }
  if (all_.size() > kMostWhole) {
    wholeTooLarge_ = true;
    all_.clear();
    all_.shrink_to_fit();
    return S_OK;
  }
  whole_ = true;
  known_.clear();
  return S_OK;
}

HRESULT ItemReadAhead::LookAhead(StoreRows& rows, const GUID& id, bool* exists) {
  ahead_ = used_ ? std::min(ahead_ * 2, kMostAhead) : kFewestAhead;
  used_ = false;
  ++looks_;
  known_.clear();
  looked_ = false;
  std::vector<GUID> found;
  HRESULT hr = rows.ListCurrentItemsFrom(id, ahead_, &found);
  if (FAILED(hr)) return hr;
  asked_ = id;
  looked_ = true;
  toEnd_ = found.size() < ahead_;
  through_ = found.empty() ? id : found.back();
  known_.insert(found.begin(), found.end());
  *exists = !found.empty() && found.front() == id;
  return S_OK;
}

// IDs order as the server orders them (bytea: by their bytes), as GUID's operator< does.
bool ItemReadAhead::Covered(const GUID& id) const {
  return looked_ && !(id < asked_) && (toEnd_ || !(through_ < id));
}
