// KsRepairMemory: the engine's memory settings of a data store while a repair runs.
#pragma once

#include "CKSError.h"

#include <objsrv/KsomParameters.h>

// The engine's memory settings of the data store while a repair runs: lowered when the data store asks for it
// ("RepairImportAutoMemory"), and always put back whole at the end, whatever failed in between.
class KsRepairMemory {
 public:
  static constexpr LONG kCheckCacheSize_ = 100;
  HRESULT Read(CKSError& error, IKSGenericParameters4* parameters) {
    parameters_ = parameters;
    LONG automatic = 0;
    HRESULT hr = parameters->get_RepairImportAutoMemory(&automatic);
    if (SUCCEEDED(hr) && automatic) {
      hr = parameters->get_Quarrycache(&cacheWasOn_);
      if (SUCCEEDED(hr)) hr = parameters->get_MaximumCacheSize(&maxCache_);
      active_ = SUCCEEDED(hr);
    }
    return FAILED(hr) ? error.TakeOver(hr, parameters) : S_OK;
  }
  HRESULT LowerForCheck(CKSError& error) {
    if (!active_) return S_OK;
    HRESULT hr = cacheWasOn_ ? parameters_->put_Quarrycache(VARIANT_FALSE) : S_OK;
    if (SUCCEEDED(hr)) hr = parameters_->put_MaximumCacheSize(kCheckCacheSize_);
    return FAILED(hr) ? error.TakeOver(hr, parameters_) : S_OK;
  }
  HRESULT LowerForCopy(CKSError& error, IKSGenericParameters4* twin) {
    if (!active_) return S_OK;
    HRESULT hr = twin->put_Quarrycache(VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = twin->put_MaximumCacheSize(maxCache_ / 2);
    if (FAILED(hr)) return error.TakeOver(hr, twin);
    hr = parameters_->put_MaximumCacheSize(maxCache_ / 2);
    return FAILED(hr) ? error.TakeOver(hr, parameters_) : S_OK;
  }
  HRESULT Restore(CKSError& error) {
    if (!active_) return S_OK;
    const HRESULT cache = parameters_->put_Quarrycache(cacheWasOn_);
    const HRESULT size = parameters_->put_MaximumCacheSize(maxCache_);
    const HRESULT hr = FAILED(cache) ? cache : size;
    return FAILED(hr) ? error.TakeOver(hr, parameters_) : S_OK;
  }

 private:
  IKSGenericParameters4* parameters_ = nullptr;
  bool active_ = false;
  VARIANT_BOOL cacheWasOn_ = VARIANT_TRUE;
  LONG maxCache_ = 0;
};

